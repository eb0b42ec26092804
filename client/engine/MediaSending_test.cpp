// The call's media on the wire: a manager pass bundles the audio batch with
// an encoded frame and sends it, encrypted, over loopback to a peer session
// whose key the test holds. End to end, the peer splits the bundles and its
// audio engine plays them into a private PulseAudio daemon's null sink.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

#include "agent/bundles/MediaBundles.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "client/engine/VideoReorderBuffer.h"
#include "common/base/Base64.h"
#include "common/base/SecondsClock.h"
#include "common/net/NetDatagramModule.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/SoundRecording.h"
#include "testsupport/agent/AgentTestInbox.h"
#include "testsupport/client/engine/TestController.h"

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

  // The message's video unit as the peer's media intake queues it; its
  // audio units freed.
  job_unit_context VideoUnitOf(const job_unit_context& message) {
    const Bytes plain = Decrypt(message);
    job_unit_context received;
    received.CopyHeader(&message);
    received.length = static_cast<uint32_t>(plain.size());
    received.data_buffer = static_cast<uint8_t*>(std::malloc(plain.size()));
    std::memcpy(received.data_buffer, plain.data(), plain.size());
    std::list<job_unit_context> video, audio;
    SplitMediaBundle(received, video, audio);
    for (job_unit_context& packet : audio) std::free(packet.data_buffer);
    EXPECT_EQ(video.size(), 1u);
    return video.empty() ? job_unit_context() : video.front();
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

// Frames made at one audio timestamp share a proposed message number; each
// video unit names the datagram number of the message sent after it, which
// orders them on the peer when the network swaps them.
TEST_F(MediaSending, EachVideoUnitNamesTheNextMessagesNumberSoSwappedFramesComeOutInOrder) {
  for (uint32_t i = 1; i <= 3; ++i) controller_.outgoingAudioBatch_.push_back(Job(10, AudioPacket(60 * i)));
  controller_.outgoingVideoBatch_.push_back(Job(50, Frame(1400, 0x11), 6000));  // two datagrams
  controller_.outgoingVideoBatch_.push_back(Job(51, Frame(300, 0x22), 6000));   // alone
  controller_.SendCallMedia();
  controller_.outgoingAudioBatch_.push_back(Job(10, AudioPacket(240)));
  controller_.outgoingVideoBatch_.push_back(Job(51, Frame(300, 0x33), 6000));
  controller_.SendCallMedia();
  const std::vector<job_unit_context> received = inbox_.WaitFor(3);
  ASSERT_EQ(received.size(), 3u);
  std::vector<job_unit_context> units;
  for (const job_unit_context& message : received) units.push_back(VideoUnitOf(message));
  EXPECT_EQ(units[0].successor_seqnumber, units[1].Seqnumber);
  EXPECT_EQ(units[1].successor_seqnumber, units[2].Seqnumber);
  EXPECT_EQ(units[2].successor_seqnumber, controller_.Session()->datagramSequenceCounters[1]);

  VideoReorderBuffer order;
  uint32_t late = 0;
  std::vector<uint8_t> fills;
  for (job_unit_context& unit : order.Pass({units[0], units[2], units[1]}, std::chrono::steady_clock::now(), late)) {
    fills.push_back(unit.length > 4 ? unit.data_buffer[4] : 0);
    std::free(unit.data_buffer);
  }
  EXPECT_EQ(fills, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ(late, 0u);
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

// A remote sender's engine: its chunks come from the test, not a device.
class SendingEngine : public AudioInOutStreamManager {
 public:
  explicit SendingEngine(const std::string& log) {
    InitAlloc(log);
    recording_.store(true);
  }

  // One 60 ms chunk of the engine's tone.
  void Capture(double frequency) {
    std::vector<int16_t> chunk(480);
    for (int16_t& sample : chunk) {
      sample = static_cast<int16_t>(kToneAmplitude * std::sin(2 * M_PI * frequency * phase_++ / 8000));
    }
    OnCapturedChunk(AudioChunk{chunk.data(), 960, 960}, chunk.data(), 480, this);
  }

  static constexpr double kToneAmplitude = 8000;

 private:
  int64_t phase_ = 0;
};

// The power of one frequency in the samples, in dB like RmsDb.
double ToneDb(const std::vector<int16_t>& samples, size_t first, size_t count, double frequency) {
  double re = 0, im = 0;
  for (size_t i = 0; i < count; ++i) {
    re += samples[first + i] * std::cos(2 * M_PI * frequency * static_cast<double>(i) / 8000);
    im += samples[first + i] * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 8000);
  }
  const double amplitude = 2 * std::sqrt(re * re + im * im) / static_cast<double>(count);
  return 20 * std::log10(amplitude / std::sqrt(2.0) + 1e-9);
}

class CallAudio : public MediaSending {
 protected:
  void SetUp() override {
    pulse_ = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(pulse_->Ready());
    MediaSending::SetUp();
  }

  // Each sender's engine packs a tone for `passes` x 60 ms; every packet
  // leaves in a bundle of the manager pass and arrives, split, at the
  // peer's engine, one every 60 ms, under the sender's own id. Returns
  // what the null sink played.
  std::vector<int16_t> PlayCall(const std::vector<double>& frequencies, int passes) {
    std::vector<std::unique_ptr<SendingEngine>> senders;
    for (size_t s = 0; s < frequencies.size(); ++s) {
      senders.push_back(std::make_unique<SendingEngine>(folder_.File("sender.log")));
    }
    AudioInOutStreamManager peer;
    peer.InitAlloc(folder_.File("peer.log"));
    const std::string recorded = folder_.File("sink.raw");
    std::vector<int16_t> samples;
    {
      BackgroundCommand recorder(*pulse_,
                                 "parec --device=nullsink.monitor --rate=8000 --channels=1 --format=s16le "
                                 "--latency-msec=20 > " + recorded,
                                 folder_.File("parec.pid"));
      EXPECT_TRUE(peer.StartPlaying()) << peer.GetRendererError();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto due = std::chrono::steady_clock::now();
      size_t received = 0;
      for (int pass = 0; pass < passes; ++pass) {
        for (size_t s = 0; s < senders.size(); ++s) {
          senders[s]->Capture(frequencies[s]);
          senders[s]->TakeOutgoingPackets(controller_.outgoingAudioBatch_);
          controller_.outgoingVideoBatch_.push_back(Job(51, Frame(64, 0x55), senders[s]->GetAudioTimestamp()));
          controller_.SendCallMedia();
          const std::vector<job_unit_context> messages = inbox_.WaitFor(++received);
          EXPECT_EQ(messages.size(), received);
          if (messages.size() != received) return {};
          std::list<job_unit_context> packets = Split(messages.back(), kOwnId + static_cast<uint32_t>(s));
          EXPECT_EQ(packets.size(), 1u);
          peer.AddIncomingPackets(packets);
        }
        due += std::chrono::milliseconds(60);
        std::this_thread::sleep_until(due);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      peer.StopPlaying();
    }
    peer.Close();
    return ReadRawSamples(recorded);
  }

  // The peer's intake: the decrypted bundle split into its units; the
  // audio ones as a peer takes them in, from `sender`.
  std::list<job_unit_context> Split(const job_unit_context& message, uint32_t sender) {
    const Bytes plain = Decrypt(message);
    job_unit_context bundle;
    bundle.CopyHeader(&message);
    bundle.Sender_ID = sender;
    bundle.length = static_cast<uint32_t>(plain.size());
    bundle.data_buffer = static_cast<uint8_t*>(std::malloc(plain.size()));
    std::memcpy(bundle.data_buffer, plain.data(), plain.size());
    std::list<job_unit_context> video, audio;
    SplitMediaBundle(bundle, video, audio);
    for (job_unit_context& frame : video) std::free(frame.data_buffer);
    for (job_unit_context& packet : audio) packet.created = NowSeconds();
    return audio;
  }

  ScratchFolder folder_;
  std::unique_ptr<PrivatePulseAudio> pulse_;
};

// Where the tone starts on the sink, after the cushion of its first packets.
size_t Onset(const std::vector<int16_t>& samples) {
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1000) ++onset;
  return onset;
}

TEST_F(CallAudio, AToneSentInBundlesIsHeardAtItsLevelWithoutGaps) {
  const std::vector<int16_t> samples = PlayCall({1000}, 60);
  const size_t onset = Onset(samples);
  // 60 packets of 480 samples, less the first 240 ms that the cushion holds back.
  const size_t heard = 55 * 480;
  ASSERT_LT(onset + heard, samples.size()) << "the tone was not heard for long enough";
  const double level = 20 * std::log10(SendingEngine::kToneAmplitude / std::sqrt(2.0));
  EXPECT_NEAR(RmsDb(samples.data() + onset + 1920, heard - 1920), level, 1.0);
  for (size_t at = onset; at + 240 <= onset + heard; at += 240) {
    ASSERT_GT(RmsDb(samples.data() + at, 240), level - 20) << "a silent 30 ms frame at sample " << at - onset;
  }
}

TEST_F(CallAudio, TwoSendersAreBothHeardInTheMix) {
  const std::vector<int16_t> samples = PlayCall({1000, 1500}, 40);
  const size_t onset = Onset(samples);
  const size_t window = 16000;  // 2 s
  ASSERT_LT(onset + 1920 + window, samples.size());
  const double level = 20 * std::log10(SendingEngine::kToneAmplitude / std::sqrt(2.0));
  EXPECT_NEAR(ToneDb(samples, onset + 1920, window, 1000), level, 2.0);
  EXPECT_NEAR(ToneDb(samples, onset + 1920, window, 1500), level, 2.0);
  EXPECT_LT(ToneDb(samples, onset + 1920, window, 1250), level - 20);
}

}  // namespace
