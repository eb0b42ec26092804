// An older sender's media through the receive gate to the audio engine: the
// legacy forms (datatypes 5, 7, 9) and an audio packet sent alone (10),
// built from real speech frames and real encoded pictures, are opened by the
// gate under the call's session, split as the media intake splits them, and
// their sound plays; none is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "agent/ReceiveGate.h"
#include "agent/bundles/MediaBundles.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/audio/AudioStreamUnit.h"
#include "testsupport/TestSupport.h"
#include "testsupport/adminpeer/LegacyMedia.h"
#include "testsupport/agent/SessionTestKeys.h"

namespace {

using Bytes = LegacyMedia::Bytes;

constexpr uint32_t kOwnId = 100;
constexpr uint32_t kPeerId = 200;
constexpr uint32_t kSession = 4242;
constexpr uint8_t kSeed = 5;
const char* const kPeerAddress = "10.0.0.2";
constexpr uint16_t kPeerPort = 40000;
constexpr int64_t kStartSeconds = 1000;
constexpr double kToneHz = 1000;

std::unique_ptr<NetworkSession> CallSession(uint32_t ownId, uint32_t peerId) {
  auto session = std::make_unique<NetworkSession>(kSession);
  EXPECT_TRUE(session->Init(SeededExchange(kSession, kSeed), ownId, peerId));
  return session;
}

// The tables of a client in a call with one peer, bound at one endpoint.
class OneCallKeyring : public ReceiveGate::Keyring {
 public:
  NetworkSession* PeerCipher(uint32_t) override { return nullptr; }
  NetworkSession* CallSession(uint32_t peerId, uint32_t session) override {
    return peerId == kPeerId && session == kSession ? call.get() : nullptr;
  }
  NetworkSession* MonitoredSession(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  bool IsBound(uint32_t peerId) override { return peerId == kPeerId; }
  bool IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) override {
    return peerId == kPeerId && ip == kPeerAddress && port == kPeerPort;
  }
  bool IsRelay(const std::string&, uint16_t) override { return false; }
  std::string OwnTrafficKey() override { return ""; }

  std::unique_ptr<NetworkSession> call = ::CallSession(kOwnId, kPeerId);
};

class PlayingEngine : public AudioInOutStreamManager {
 public:
  void SetPlaying(bool on) { playing_.store(on); }
};

// The sender's side: an older sender's media (LegacyMedia), each message
// encrypted under the call's session with the sender's next number and
// sequenced by its media clock at its first audio packet.
class OlderSender {
 public:
  job_unit_context Next(uint8_t datatype) {
    const uint32_t sequence = media_.ClockMs() + LegacyMedia::kPacketMs;
    const Bytes plain = media_.Next(datatype);
    EXPECT_FALSE(plain.empty());
    const uint32_t number = session_->NextMessageNumber(media_.ClockMs());
    job_unit_context job;
    job.message_code = kMediaPacketCode;
    job.datatype = datatype;
    job.Sender_ID = kPeerId;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = kSession;
    job.group_timestamp = number;
    job.Seqnumber = sequence;
    job.Str = kPeerAddress;
    job.remote_port = kPeerPort;
    job.created = kStartSeconds;
    job.length = static_cast<uint32_t>(plain.size());
    job.data_buffer = static_cast<uint8_t*>(std::malloc(plain.size()));
    EXPECT_TRUE(session_->Crypt(plain.data(), number, plain.size(), job.data_buffer));
    return job;
  }

 private:
  LegacyMedia media_{kToneHz};
  std::unique_ptr<NetworkSession> session_ = CallSession(kPeerId, kOwnId);
};

double Rms(const std::vector<int16_t>& samples) {
  double energy = 0;
  for (const int16_t sample : samples) energy += static_cast<double>(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(energy / static_cast<double>(samples.size()));
}

class LegacyMediaIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetLogPath(folder_.File("audio.log"));
    engine_.SetSecondsClock([] { return kStartSeconds; });
    engine_.SetPlaying(true);
  }

  // The gate's verdict, then the media intake's split: audio to the
  // engine, the datatypes of the video units kept.
  ReceiveGate::Refusal Take(job_unit_context job) {
    const ReceiveGate::Refusal refusal = gate_.Admit(job, kStartSeconds);
    if (refusal != ReceiveGate::Refusal::kNone) {
      std::free(job.data_buffer);
      return refusal;
    }
    EXPECT_EQ(job.opened, OpenedPayload::kCallSession);
    std::list<job_unit_context> video, audio;
    SplitMediaBundle(job, video, audio);
    for (const job_unit_context& unit : audio) audioDatatypes_.push_back(unit.datatype);
    for (job_unit_context& unit : video) {
      videoDatatypes_.push_back(unit.datatype);
      std::free(unit.data_buffer);
    }
    engine_.AddIncomingPackets(audio);
    return refusal;
  }

  // One renderer pass: what it plays.
  std::vector<int16_t> Pass() {
    RenderFrameQueue frames;
    AudioInOutStreamManager::OnFetchFrames(&engine_, frames);
    std::vector<int16_t> played;
    for (int16_t* frame : frames) {
      played.insert(played.end(), frame, frame + 240);
      std::free(frame);
    }
    return played;
  }

  ScratchFolder folder_;
  OneCallKeyring keyring_;
  ReceiveGate gate_{keyring_, [this] { return folder_.File("agent.log"); }, [] { return kStartSeconds * 1000; }};
  PlayingEngine engine_;
  OlderSender sender_;
  std::vector<uint8_t> audioDatatypes_;
  std::vector<uint8_t> videoDatatypes_;
};

TEST_F(LegacyMediaIntake, EachLegacyFormIsOpenedAndItsSoundPlays) {
  // The renderer passes, one for each audio packet as they come, 60 ms
  // apart, and then to empty the cushion.
  std::vector<double> levels;
  const std::vector<uint8_t> datatypes = {kLegacyAudioDatatype, kAudioPacketDatatypeCode, kLegacyVideoDatatype,
                                          kLegacyBundleDatatype};
  for (int round = 0; round < 2; ++round) {
    for (const uint8_t datatype : datatypes) {
      SCOPED_TRACE(datatype);
      const size_t before = audioDatatypes_.size();
      EXPECT_EQ(Take(sender_.Next(datatype)), ReceiveGate::Refusal::kNone);
      for (size_t packet = before; packet < audioDatatypes_.size(); ++packet) levels.push_back(Rms(Pass()));
    }
  }
  for (int drain = 0; drain < AudioStreamUnit::kCushionPackets; ++drain) levels.push_back(Rms(Pass()));
  EXPECT_EQ(gate_.Refused(), 0u);
  EXPECT_EQ(audioDatatypes_, (std::vector<uint8_t>{5, 10, 5, 5, 5, 10, 5, 5}));
  EXPECT_EQ(videoDatatypes_, (std::vector<uint8_t>{7, 7, 7, 7}));
  // Silence while the cushion fills, then one packet of the tone a pass
  // (and the codec's guess of a packet after the last).
  const auto first = std::find_if(levels.begin(), levels.end(), [](double level) { return level > 2000; });
  ASSERT_GE(levels.end() - first, static_cast<ptrdiff_t>(audioDatatypes_.size())) << "too few passes played";
  for (auto pass = first; pass != first + static_cast<ptrdiff_t>(audioDatatypes_.size()); ++pass) {
    EXPECT_GT(*pass, 2000) << "pass " << pass - levels.begin() << " (the tone was sent at 5,657 RMS)";
  }
}

}  // namespace
