// The call's media on the wire: a manager pass bundles the audio batch with
// an encoded frame and sends it, encrypted, over loopback to a peer session
// whose key the test holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/AgentTestInbox.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "client/engine/TestController.h"
#include "common/base/Base64.h"
#include "common/net/NetDatagramModule.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOwnId = 100;
constexpr uint32_t kPeerId = 200;
constexpr uint32_t kSessionId = 4242;

class MediaController : public OrvikCommon {
 public:
  using OrvikCommon::outgoingAudioBatch_;
  using OrvikCommon::outgoingVideoBatch_;
  using OrvikCommon::SendCallMedia;
};

RequestInfos KeyExchange() {
  RequestInfos exchange;
  exchange.suite = kSessionSuite;
  Bytes key(16), iv(16);
  for (uint8_t i = 0; i < 16; ++i) {
    key[i] = static_cast<uint8_t>(0x10 + i);
    iv[i] = static_cast<uint8_t>(0xA0 + i);
  }
  Base64EncodeToString(key.data(), 16, exchange.KeyText);
  Base64EncodeToString(iv.data(), 16, exchange.IVText);
  return exchange;
}

job_unit_context Job(uint8_t datatype, const Bytes& payload, uint32_t groupTimestamp = 0) {
  job_unit_context job;
  job.datatype = datatype;
  job.group_timestamp = groupTimestamp;
  job.length = static_cast<uint32_t>(payload.size());
  job.data_buffer = static_cast<uint8_t*>(std::malloc(payload.size()));
  std::memcpy(job.data_buffer, payload.data(), payload.size());
  return job;
}

Bytes AudioPacket(uint32_t timestamp) {
  Bytes packet = {static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
                  static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp), 2, 50, 1};
  packet.resize(207, static_cast<uint8_t>(timestamp / 60));
  return packet;
}

Bytes Frame(size_t size, uint8_t fill) {
  Bytes frame = {0x01, 0x40, 0x00, 0xF0};
  frame.resize(size, fill);
  return frame;
}

Bytes Bundle(const Bytes& frame, const std::vector<Bytes>& packets) {
  Bytes bundle = {static_cast<uint8_t>(packets.size()), 0, 0, static_cast<uint8_t>(frame.size() >> 8),
                  static_cast<uint8_t>(frame.size())};
  bundle.insert(bundle.end(), frame.begin(), frame.end());
  for (const Bytes& packet : packets) bundle.insert(bundle.end(), packet.begin(), packet.end());
  return bundle;
}

class MediaSending : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientCoreAgent& agent = *controller_.Agent();
    agent.Initialize("media sender", 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(kOwnId);
    peerPort_ = static_cast<uint16_t>(peer_.StartRandomPortReceiver(&AgentTestInbox::Collect, &inbox_));
    ASSERT_GT(peerPort_, 0);
    auto* contact = new NetworkContact();
    contact->endpoint.HostIP = "127.0.0.1";
    contact->endpoint.HostPort = peerPort_;
    auto* session = new NetworkSession(kSessionId);
    ASSERT_TRUE(session->Init(KeyExchange(), kOwnId, kPeerId));
    contact->sessions[kSessionId] = session;
    agent.Contacts()[kPeerId] = contact;
    ASSERT_TRUE(peerSession_.Init(KeyExchange(), kPeerId, kOwnId));
  }

  void TearDown() override {
    peer_.StopReceiver();
    controller_.Agent()->StopNetworkAgentRoutine();
  }

  Bytes Decrypt(const job_unit_context& message) {
    Bytes plain(message.length);
    EXPECT_TRUE(peerSession_.Crypt(message.data_buffer, message.group_timestamp, message.length, plain.data()));
    return plain;
  }

  Prepared<MediaController> controller_;
  AgentTestInbox inbox_;
  NetDatagramModule peer_{""};
  uint16_t peerPort_ = 0;
  NetworkSession peerSession_{kSessionId};
};

TEST_F(MediaSending, APassSendsOneEncryptedBundleAndASecondFrameAlone) {
  std::vector<Bytes> packets;
  for (uint32_t i = 1; i <= 3; ++i) {
    packets.push_back(AudioPacket(60 * i));
    controller_.outgoingAudioBatch_.push_back(Job(10, packets.back()));
  }
  const Bytes first = Frame(1000, 0x11);
  const Bytes second = Frame(300, 0x22);
  controller_.outgoingVideoBatch_.push_back(Job(50, first, 6000));
  controller_.outgoingVideoBatch_.push_back(Job(51, second, 6000));  // the same audio timestamp
  const uint32_t sequence = controller_.Session()->datagramSequenceCounters[1];
  controller_.SendCallMedia();

  const std::vector<job_unit_context> received = inbox_.WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  const job_unit_context& bundle = received[0];
  EXPECT_EQ(bundle.message_code, 217);
  EXPECT_EQ(bundle.datatype, 100);
  EXPECT_EQ(bundle.Sender_ID, kOwnId);
  EXPECT_EQ(bundle.Receiver_ID, kPeerId);
  EXPECT_EQ(bundle.session_ssrc, kSessionId);
  EXPECT_EQ(bundle.Seqnumber, sequence);
  EXPECT_EQ(bundle.group_timestamp, 6000u) << "the session's own parity takes the proposed number";
  EXPECT_EQ(Decrypt(bundle), Bundle(first, packets));
  const job_unit_context& alone = received[1];
  EXPECT_EQ(alone.datatype, 51);
  EXPECT_GT(alone.group_timestamp, 6000u) << "one number never serves two messages";
  EXPECT_EQ(Decrypt(alone), second);

  const SessionRecord& record = *controller_.Session();
  EXPECT_EQ(record.statistics[SessionRecord::VideoMixCounter], 1u);
  EXPECT_EQ(record.statistics[SessionRecord::VideoSoloCounter], 1u);
  EXPECT_EQ(record.statistics[SessionRecord::AudioSentCounter], 3u);
  EXPECT_EQ(record.statistics[SessionRecord::AudioBytesSent], 621u);
  EXPECT_EQ(record.statistics[SessionRecord::VideoBytesSent], 1300u);
  // Two datagrams for the bundle, 60 ms of audio per packet, one datagram for the frame alone.
  EXPECT_EQ(record.datagramSequenceCounters[1], sequence + 2 + 180 + 1);
  EXPECT_TRUE(controller_.outgoingAudioBatch_.empty());
}

TEST_F(MediaSending, AudioWaitsForAFrameAndKeepsTheNewest255) {
  std::vector<Bytes> packets;
  for (uint32_t i = 0; i < 300; ++i) {
    packets.push_back(AudioPacket(60 * i));
    controller_.outgoingAudioBatch_.push_back(Job(10, packets.back()));
    if (i % 50 == 49) controller_.SendCallMedia();  // passes without a frame
  }
  EXPECT_EQ(controller_.outgoingAudioBatch_.size(), 255u);
  const Bytes frame = Frame(64, 0x33);
  controller_.outgoingVideoBatch_.push_back(Job(51, frame, 18000));
  controller_.SendCallMedia();
  const std::vector<job_unit_context> received = inbox_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].datatype, 101);
  EXPECT_EQ(Decrypt(received[0]), Bundle(frame, std::vector<Bytes>(packets.begin() + 45, packets.end())));
}

TEST_F(MediaSending, OnlyPacketsOfTheFirstLengthJoinABundle) {
  const Bytes packet = AudioPacket(60);
  controller_.outgoingAudioBatch_.push_back(Job(10, packet));
  controller_.outgoingAudioBatch_.push_back(Job(10, Bytes(500, 1)));  // would overrun the bundle
  const Bytes frame = Frame(40, 0x44);
  controller_.outgoingVideoBatch_.push_back(Job(50, frame, 60));
  controller_.SendCallMedia();
  const std::vector<job_unit_context> received = inbox_.WaitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(Decrypt(received[0]), Bundle(frame, {packet}));
}

TEST_F(MediaSending, AudioMadeWithoutASessionIsFreedNotSentIntoTheNextCall) {
  ClearContacts(controller_.Agent()->Contacts());
  controller_.outgoingAudioBatch_.push_back(Job(10, AudioPacket(60)));
  controller_.SendCallMedia();
  EXPECT_TRUE(controller_.outgoingAudioBatch_.empty());
}

}  // namespace
