#include "agent/ReceiveGate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent/PeerHandshake.h"
#include "agent/ReceiveRules.h"
#include "agent/bundles/MediaBundles.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/SessionTestKeys.h"

namespace {

constexpr uint32_t kOwnId = 100;
constexpr uint32_t kPeerId = 200;  // above the own id: the peer numbers odd
constexpr uint32_t kSession = 4242;
constexpr uint8_t kCallSeed = 1;
constexpr uint8_t kHandshakeSeed = 2;
constexpr uint8_t kMonitoredSeed = 3;
constexpr uint32_t kMonitoredA = 300;
constexpr uint32_t kMonitoredB = 301;
const char* const kPeerAddress = "10.0.0.2";
constexpr uint16_t kPeerPort = 40000;
const char* const kRelayAddress = "10.0.0.7";
constexpr uint16_t kRelayPort = 41000;
const char* const kTrafficKey = "K9traffic";

std::unique_ptr<NetworkSession> MakeSession(uint32_t session, uint8_t seed, uint32_t ownId, uint32_t peerId) {
  auto made = std::make_unique<NetworkSession>(session);
  EXPECT_TRUE(made->Init(SeededExchange(session, seed), ownId, peerId));
  return made;
}

// The agent's tables as the gate reads them: one peer bound at one endpoint
// with a handshake cipher and a call session, a relay, and one monitored call.
class FakeKeyring : public ReceiveGate::Keyring {
 public:
  FakeKeyring()
      : cipher(MakeSession(kSession, kHandshakeSeed, kOwnId, kPeerId)),
        call(MakeSession(kSession, kCallSeed, kOwnId, kPeerId)),
        monitored(MakeSession(kSession, kMonitoredSeed, kMonitoredA, kMonitoredB)) {}

  NetworkSession* PeerCipher(uint32_t peerId) override { return peerId == kPeerId ? cipher.get() : nullptr; }
  NetworkSession* CallSession(uint32_t peerId, uint32_t session) override {
    return peerId == kPeerId && session == kSession ? call.get() : nullptr;
  }
  NetworkSession* MonitoredSession(uint32_t senderId, uint32_t receiverId, uint32_t session) override {
    const std::set<uint32_t> parties{senderId, receiverId};
    return parties == std::set<uint32_t>{kMonitoredA, kMonitoredB} && session == kSession ? monitored.get() : nullptr;
  }
  bool IsBound(uint32_t peerId) override { return peerId == kPeerId; }
  bool IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) override {
    return peerId == kPeerId && ip == kPeerAddress && port == kPeerPort;
  }
  bool IsRelay(const std::string& ip, uint16_t port) override { return ip == kRelayAddress && port == kRelayPort; }
  std::string OwnTrafficKey() override { return kTrafficKey; }

  std::unique_ptr<NetworkSession> cipher;
  std::unique_ptr<NetworkSession> call;
  std::unique_ptr<NetworkSession> monitored;
};

std::vector<uint8_t> TextBytes(const std::string& text) {
  return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}

// A key frame of 640 x 480 behind its start code, and two audio packets of 2
// frames of 50 bytes with one redundancy block, as a call's sender bundles
// them.
std::vector<uint8_t> MediaBundle() {
  std::vector<uint8_t> video{2, 128, 1, 224, 0, 0, 0, 1, 0x67};
  video.resize(640, 0x55);
  std::vector<uint8_t> bundle{2, 0, 0, 2, 128};
  bundle.insert(bundle.end(), video.begin(), video.end());
  for (int packet = 0; packet < 2; ++packet) {
    const std::vector<uint8_t> header{0, 0, 0, static_cast<uint8_t>(60 * packet), 2, 50, 1};
    bundle.insert(bundle.end(), header.begin(), header.end());
    bundle.resize(bundle.size() + 200, 0x33);
  }
  return bundle;
}

class Gate : public ::testing::Test {
 protected:
  // A message as it arrives: the plain bytes encrypted under `key` with
  // `number` (nothing encrypts for a null key), from the given endpoint.
  job_unit_context Arrival(uint8_t code, const std::vector<uint8_t>& plain, NetworkSession* key, uint32_t number,
                           uint32_t sender = kPeerId, const std::string& ip = kPeerAddress,
                           uint16_t port = kPeerPort, uint8_t datatype = 2) {
    job_unit_context job;
    job.message_code = code;
    job.datatype = datatype;
    job.Sender_ID = sender;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = kSession;
    job.group_timestamp = number;
    job.Str = ip;
    job.remote_port = port;
    job.length = static_cast<uint32_t>(plain.size());
    job.data_buffer = static_cast<uint8_t*>(std::malloc(plain.size()));
    if (key == nullptr) {
      std::memcpy(job.data_buffer, plain.data(), plain.size());
    } else {
      EXPECT_TRUE(key->Crypt(plain.data(), number, plain.size(), job.data_buffer));
    }
    return job;
  }

  // The peer's own copy of a session, which encrypts what it sends.
  static std::unique_ptr<NetworkSession> PeerSide(uint8_t seed) { return MakeSession(kSession, seed, kPeerId, kOwnId); }

  ReceiveGate::Refusal Admit(job_unit_context& job) {
    const ReceiveGate::Refusal refusal = gate_.Admit(job, now_);
    buffers_.push_back(job.data_buffer);
    return refusal;
  }

  void TearDown() override {
    for (uint8_t* buffer : buffers_) std::free(buffer);
  }

  FakeKeyring keyring_;
  ScratchFolder folder_;
  std::string log_ = folder_.File("agent.log");
  int64_t nowMs_ = 1000000;
  ReceiveGate gate_{keyring_, [this] { return log_; }, [this] { return nowMs_; }};
  int64_t now_ = 1000;
  std::vector<uint8_t*> buffers_;
};

using Refusal = ReceiveGate::Refusal;

TEST_F(Gate, OpensOnlyWhatItsCodeCarriesFromWhereItsSenderIsBound) {
  const auto call = PeerSide(kCallSeed);
  const auto handshake = PeerSide(kHandshakeSeed);
  const std::vector<uint8_t> noise{0x13, 0x99, 0x02, 0xfe, 0x41, 0x00, 0x7a, 0x11};
  struct Case {
    const char* what;
    uint8_t code;
    std::vector<uint8_t> plain;
    NetworkSession* key;
    std::string ip;
    uint8_t datatype;
    Refusal expected;
    OpenedPayload opened;
  };
  const Case cases[] = {
      {"a close", 139, TextBytes("TERMINATION_STATUS_FINISHED"), call.get(), kPeerAddress, 2, Refusal::kNone,
       OpenedPayload::kCallSession},
      {"random bytes as a close", 139, noise, call.get(), kPeerAddress, 2, Refusal::kContent, OpenedPayload::kNo},
      {"a close that is not a termination tag", 139, TextBytes("hello"), call.get(), kPeerAddress, 2,
       Refusal::kContent, OpenedPayload::kNo},
      {"a close from elsewhere", 139, TextBytes("TERMINATION_STATUS_FINISHED"), call.get(), "10.0.0.9", 2,
       Refusal::kSource, OpenedPayload::kNo},
      {"a close through the relay", 139, TextBytes("TERMINATION_STATUS_SUSPENDED"), call.get(), kRelayAddress, 2,
       Refusal::kNone, OpenedPayload::kCallSession},
      {"a peer text", 142, TextBytes("Please hold the line\r\n"), call.get(), kPeerAddress, 2, Refusal::kNone,
       OpenedPayload::kCallSession},
      {"random bytes as a peer text", 142, noise, call.get(), kPeerAddress, 2, Refusal::kContent,
       OpenedPayload::kNo},
      {"media", 217, MediaBundle(), call.get(), kPeerAddress, 101, Refusal::kNone, OpenedPayload::kCallSession},
      {"random bytes as media", 217, std::vector<uint8_t>(900, 0xa7), call.get(), kPeerAddress, 101,
       Refusal::kContent, OpenedPayload::kNo},
      {"a binding from anywhere", 70, TextBytes(kBindingText), handshake.get(), "10.0.0.9", 2, Refusal::kNone,
       OpenedPayload::kPeerCipher},
      {"a wrong binding text", 71, TextBytes("Vistrel-Path-Bound-22"), handshake.get(), kPeerAddress, 2,
       Refusal::kContent, OpenedPayload::kNo},
      {"the own traffic key", 72, TextBytes(kTrafficKey), handshake.get(), kPeerAddress, 2, Refusal::kNone,
       OpenedPayload::kPeerCipher},
      {"another traffic key", 73, TextBytes("K9traffiX"), handshake.get(), kPeerAddress, 2, Refusal::kContent,
       OpenedPayload::kNo},
      {"a recorder's failure from elsewhere", 88, TextBytes("disk full"), handshake.get(), "10.0.0.9", 2,
       Refusal::kSource, OpenedPayload::kNo},
      {"random bytes as a barge-in", 150, noise, handshake.get(), kPeerAddress, 2, Refusal::kContent,
       OpenedPayload::kNo},
      {"a call message under the handshake key", 142, TextBytes("hello"), handshake.get(), kPeerAddress, 2,
       Refusal::kContent, OpenedPayload::kNo},
  };
  uint32_t number = 1;
  for (const Case& c : cases) {
    number += 2;  // the peer's odd numbers
    const uint16_t port = c.ip == kRelayAddress ? kRelayPort : kPeerPort;
    job_unit_context job = Arrival(c.code, c.plain, c.key, number, kPeerId, c.ip, port, c.datatype);
    const std::vector<uint8_t> arrived(job.data_buffer, job.data_buffer + job.length);
    EXPECT_EQ(Admit(job), c.expected) << c.what;
    EXPECT_EQ(job.opened, c.opened) << c.what;
    const std::vector<uint8_t> now(job.data_buffer, job.data_buffer + job.length);
    EXPECT_EQ(now, c.expected == Refusal::kNone ? c.plain : arrived) << c.what;
  }
}

TEST_F(Gate, RefusesReflectionsAndReplaysWithoutMovingTheWindow) {
  const auto call = PeerSide(kCallSeed);
  const std::vector<uint8_t> close = TextBytes("TERMINATION_STATUS_FINISHED");

  // Our own message sent back: our (even) number, under the shared key.
  job_unit_context reflected = Arrival(139, close, keyring_.call.get(), 8);
  EXPECT_EQ(Admit(reflected), Refusal::kOwnParity);

  // A forgery with the peer's next number changes nothing: the genuine
  // message with that number still opens, and only once.
  job_unit_context forged = Arrival(139, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr, 9);
  EXPECT_EQ(Admit(forged), Refusal::kContent);
  const int64_t idle = keyring_.call->activityMs;
  job_unit_context genuine = Arrival(139, close, call.get(), 9);
  EXPECT_EQ(Admit(genuine), Refusal::kNone);
  job_unit_context replayed = Arrival(139, close, call.get(), 9);
  EXPECT_EQ(Admit(replayed), Refusal::kReplayed);
  EXPECT_GE(keyring_.call->activityMs, idle);

  // A late message within the window still opens; one from before it does not.
  const std::vector<uint8_t> status = TextBytes("Recording storage lost");
  job_unit_context late = Arrival(142, status, call.get(), 7);
  EXPECT_EQ(Admit(late), Refusal::kNone);
  job_unit_context ahead = Arrival(142, status, call.get(), 9 + 2 * ReplayWindow::kSize);
  EXPECT_EQ(Admit(ahead), Refusal::kNone);
  job_unit_context old = Arrival(142, status, call.get(), 11);
  EXPECT_EQ(Admit(old), Refusal::kReplayed);
}

TEST_F(Gate, PlainMessagesAreHeldToTheSendersEndpointOnceItIsBound) {
  struct Case {
    const char* what;
    uint8_t code;
    uint32_t sender;
    std::string ip;
    Refusal expected;
  };
  const Case cases[] = {
      {"an invitation of the bound peer", 131, kPeerId, kPeerAddress, Refusal::kNone},
      {"an invitation in its name from elsewhere", 131, kPeerId, "10.0.0.9", Refusal::kSource},
      {"a stranger's invitation", 131, 7777, "10.0.0.9", Refusal::kNone},
      {"an answer in the peer's name from elsewhere", 133, kPeerId, "10.0.0.9", Refusal::kSource},
      {"a busy answer in the peer's name from elsewhere", 141, kPeerId, "10.0.0.9", Refusal::kSource},
      {"a certificate request from anywhere", 65, kPeerId, "10.0.0.9", Refusal::kNone},
      {"a signed command from anywhere", 108, kPeerId, "10.0.0.9", Refusal::kNone},
  };
  for (const Case& c : cases) {
    job_unit_context job = Arrival(c.code, TextBytes("<Request/>"), nullptr, 3, c.sender, c.ip);
    EXPECT_EQ(Admit(job), c.expected) << c.what;
    EXPECT_EQ(job.opened, OpenedPayload::kNo) << c.what;
  }
}

TEST_F(Gate, MonitoredMediaComesThroughARelayAndKeepsNeitherParityNorWindow) {
  const auto sideA = MakeSession(kSession, kMonitoredSeed, kMonitoredA, kMonitoredB);
  const auto sideB = MakeSession(kSession, kMonitoredSeed, kMonitoredB, kMonitoredA);
  // The two sides count from their own starts, far apart.
  const std::pair<NetworkSession*, uint32_t> sends[] = {{sideA.get(), 90000}, {sideB.get(), 61}, {sideA.get(), 90060}};
  for (const auto& [side, number] : sends) {
    const uint32_t sender = side == sideA.get() ? kMonitoredA : kMonitoredB;
    job_unit_context job = Arrival(217, MediaBundle(), side, number, sender, kRelayAddress, kRelayPort, 100);
    job.Receiver_ID = sender == kMonitoredA ? kMonitoredB : kMonitoredA;
    EXPECT_EQ(Admit(job), Refusal::kNone) << number;
    EXPECT_EQ(job.opened, OpenedPayload::kMonitoredSession);
  }
  job_unit_context direct = Arrival(217, MediaBundle(), sideA.get(), 90120, kMonitoredA, "10.0.0.9", 5000, 100);
  direct.Receiver_ID = kMonitoredB;
  EXPECT_EQ(Admit(direct), Refusal::kSource);
  job_unit_context text = Arrival(142, TextBytes("hi"), sideA.get(), 90180, kMonitoredA, kRelayAddress, kRelayPort);
  text.Receiver_ID = kMonitoredB;
  EXPECT_EQ(Admit(text), Refusal::kNoKey);  // only media travels under a monitored session
}

TEST_F(Gate, InternalPostsPassAndAFloodOfRefusalsCostsOneLogLine) {
  job_unit_context internal = Arrival(139, {1, 2, 3}, nullptr, 0, kPeerId, "", 0);
  EXPECT_EQ(Admit(internal), Refusal::kNone);
  EXPECT_EQ(internal.opened, OpenedPayload::kNo);

  for (int i = 0; i < 500; ++i) {
    job_unit_context forged = Arrival(139, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr, 2 * i + 1, kPeerId, "10.0.0.9");
    Admit(forged);
  }
  now_ += DropBurst::kQuietSeconds;
  job_unit_context later = Arrival(88, {1, 2}, nullptr, 5, 999);
  Admit(later);
  const std::string log = ReadWholeFile(log_);
  EXPECT_EQ(CountOccurrences(log, "REFUSED message"), 2u) << log;
  EXPECT_NE(log.find("code=139 datatype=2 Sender_ID=200 session=4242 from addr=10.0.0.9 port=40000: not from its "
                     "sender's endpoint"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the burst before held 500"), std::string::npos) << log;
}


// What each code's senders write passes its form, short and beyond ASCII;
// what a forger gets by trying one byte, an empty text, broken UTF-8 or a
// text of the wrong kind does not.
TEST(ReceiveForms, EachCodeTakesWhatItsSendersWrite) {
  const std::string bargeIn = "0|0|1|3|5|0|Supervisor joins the call|Listen in|";
  const std::string prompt = "0|0|2|2|4|0|Notice|Listen in|http://10.0.0.5:8090/prompt.wav";
  const std::string request = "<Request><UserName>bob</UserName><UserNumID>200</UserNumID></Request>";
  struct Case {
    const char* what;
    uint8_t code;
    std::vector<uint8_t> payload;
    bool taken;
  };
  const Case cases[] = {
      {"a recorder's failure", 88, TextBytes("Recording storage lost"), true},
      {"the one byte that used to end a call", 88, {0}, false},
      {"a short text", 88, TextBytes("disk full"), true},
      {"two characters", 88, TextBytes("ok"), true},
      {"a text beyond ASCII", 88, TextBytes("Aufnahme gest\xc3\xb6rt \xe2\x80\x94 \xf0\x9f\x92\xbe"), true},
      {"a stray continuation byte", 88, TextBytes("disk \x80full"), false},
      {"an overlong slash", 88, TextBytes("disk\xc0\xaf"), false},
      {"a surrogate", 88, TextBytes("disk\xed\xa0\x80"), false},
      {"a sequence cut by the NUL", 88, TextBytes("disk\xe2\x80"), false},
      {"a NUL inside", 88, {'o', 0, 'k', 0}, false},
      {"a text with a control byte", 88, TextBytes("Recording\x01storage lost"), false},
      {"a text without its NUL", 88, {'R', 'e', 'c', 'o', 'r', 'd', 'i', 'n', 'g', ' ', 's', 't', 'o', 'r', 'a', 'g', 'e'},
       false},
      {"a peer's passed-on status", 142, TextBytes("Non-recoverable Error: Status Report Failed"), true},
      {"an empty peer text", 142, {0}, false},
      {"an upload of session items", 80, TextBytes("<Request><Session>4242</Session></Request>"), true},
      {"an administrator's text barge-in", 150, TextBytes(bargeIn), true},
      {"an administrator's prompt barge-in", 150, TextBytes(prompt), true},
      {"a barge-in passed on to the peer", 151, TextBytes(bargeIn), true},
      {"a barge-in of eight fields", 151, TextBytes("0|0|1|3|5|0|Title|Listen in"), false},
      {"a barge-in of an unknown type", 150, TextBytes("0|0|3|3|5|0|Title|Listen in|"), false},
      {"a barge-in for no one", 150, TextBytes("0|0|1|4|5|0|Title|Listen in|"), false},
      {"a barge-in without a duration", 150, TextBytes("0|0|1|3||0|Title|Listen in|"), false},
      {"an empty barge-in", 151, {0}, false},
      {"a monitoring report", 87, TextBytes(request), true},
      {"a monitoring report that is no document", 87, TextBytes("Request UserName bob 200 4242"), false},
      {"a participant descriptor", 130, TextBytes(request), true},
      {"a record command that is no signed document", 85, TextBytes(request), false},
      {"an acknowledged status that is no signed document", 89, TextBytes("Recording storage lost"), false},
      {"a camera command", 167, TextBytes("zoom-in step=2 duration=500"), true},
      {"a one-letter camera command", 167, TextBytes("z"), true},
      {"an item list with an accented file name", 80, TextBytes("<Request><Item>r\xc3\xa9union.mp4</Item></Request>"),
       true},
  };
  for (const Case& c : cases) {
    const ReceiveRule rule = RuleForCode(c.code);
    EXPECT_EQ(HasPayloadForm(rule.form, 2, c.payload.data(), c.payload.size(), kTrafficKey), c.taken) << c.what;
  }
}

TEST_F(Gate, AJumpBeyondItsSendersReachMovesNothingAndASilenceIsBridged) {
  const auto call = PeerSide(kCallSeed);
  uint32_t number = 90001;  // the peer's audio clock, odd
  job_unit_context first = Arrival(217, MediaBundle(), call.get(), number, kPeerId, kPeerAddress, kPeerPort, 100);
  ASSERT_EQ(Admit(first), Refusal::kNone);

  // Even media in its form, numbered near the end of the number space.
  nowMs_ += 60;
  job_unit_context jump = Arrival(217, MediaBundle(), call.get(), 0xFFFFFFFDu, kPeerId, kPeerAddress, kPeerPort, 100);
  EXPECT_EQ(Admit(jump), Refusal::kBeyondReach);
  EXPECT_EQ(jump.opened, OpenedPayload::kNo);
  number += 60;
  job_unit_context next = Arrival(217, MediaBundle(), call.get(), number, kPeerId, kPeerAddress, kPeerPort, 100);
  EXPECT_EQ(Admit(next), Refusal::kNone) << "the real sender still passes";

  // 20 s of silence: the sender's clock went on, and its numbers are taken.
  nowMs_ += 20000;
  number += 20000;
  job_unit_context resumed = Arrival(217, MediaBundle(), call.get(), number, kPeerId, kPeerAddress, kPeerPort, 100);
  EXPECT_EQ(Admit(resumed), Refusal::kNone);
  job_unit_context text = Arrival(142, TextBytes("Recording storage lost"), call.get(), number + 2);
  EXPECT_EQ(Admit(text), Refusal::kNone) << "a signalling number just above the media";
}

// Forgeries of short texts spend their key's tries: while they last out, the
// key's short texts wait (one log line names who is claimed), and nothing
// else does: long texts, a close, media, the binding and other keys' texts.
TEST_F(Gate, ForgedShortTextsHoldBackOnlyTheirKeysShortTexts) {
  const auto handshake = PeerSide(kHandshakeSeed);
  const auto call = PeerSide(kCallSeed);
  uint32_t number = 1;
  int refused = 0;
  for (; refused < 1000; ++refused) {
    job_unit_context forged = Arrival(142, {0x41, 0x42}, nullptr, number += 2);
    if (Admit(forged) == Refusal::kHeldBack) break;
  }
  EXPECT_LE(refused, static_cast<int>(TextTries::kBurstTries) + 1) << "a forger's tries at a burst";

  job_unit_context shortText = Arrival(142, TextBytes("brb"), call.get(), number += 2);
  EXPECT_EQ(Admit(shortText), Refusal::kHeldBack);
  const std::vector<std::pair<job_unit_context, const char*>> unaffected = {
      {Arrival(142, TextBytes("Please hold the line, I am back in five minutes"), call.get(), number += 2),
       "a text no forger meets"},
      {Arrival(139, TextBytes("TERMINATION_STATUS_FINISHED"), call.get(), number += 2), "a close"},
      {Arrival(217, MediaBundle(), call.get(), number += 2, kPeerId, kPeerAddress, kPeerPort, 101), "media"},
      {Arrival(70, TextBytes(kBindingText), handshake.get(), 3), "the binding"},
      {Arrival(88, TextBytes("disk full"), handshake.get(), 5), "a short text under another key"},
  };
  for (auto [job, what] : unaffected) EXPECT_EQ(Admit(job), Refusal::kNone) << what;

  nowMs_ += static_cast<int64_t>(1000 / TextTries::kTriesPerSecond);
  job_unit_context later = Arrival(142, TextBytes("brb"), call.get(), number += 2);
  EXPECT_EQ(Admit(later), Refusal::kNone) << "a try came back";
  const std::string log = ReadWholeFile(log_);
  EXPECT_EQ(CountOccurrences(log, "HELD BACK short text code=142 of Sender_ID=200 session=4242 claimed from "
                                  "addr=10.0.0.2 port=40000"),
            1u)
      << log;
}

}  // namespace

// The end of a bundle whose beginning was lost opens once for its number;
// the whole message may still follow it (its fragments were late, not lost),
// but no end follows the whole.
TEST_F(Gate, TheEndOfABundleOpensOnceAndLeavesItsWholeMessageFree) {
  const auto call = PeerSide(kCallSeed);
  const std::vector<uint8_t> bundle = MediaBundle();
  const auto endOf = [&](uint32_t number, uint32_t offset, uint8_t code = 217) {
    job_unit_context job = Arrival(code, bundle, call.get(), number, kPeerId, kPeerAddress, kPeerPort, 101);
    job.length -= offset;
    std::memmove(job.data_buffer, job.data_buffer + offset, job.length);
    job.tail_offset = offset;
    return job;
  };
  const auto whole = [&](uint32_t number) {
    return Arrival(217, bundle, call.get(), number, kPeerId, kPeerAddress, kPeerPort, 101);
  };

  job_unit_context forged = endOf(51, 600);
  for (uint32_t at = 0; at < forged.length; ++at) forged.data_buffer[at] ^= static_cast<uint8_t>(at * 7 + 1);
  EXPECT_EQ(Admit(forged), Refusal::kContent) << "random bytes";
  job_unit_context misplaced = endOf(51, 600);
  misplaced.tail_offset = 601;
  EXPECT_EQ(Admit(misplaced), Refusal::kContent) << "decrypted at another place";
  job_unit_context notMedia = endOf(51, 600, 139);
  EXPECT_EQ(Admit(notMedia), Refusal::kContent) << "a close has no use for its end";

  job_unit_context end = endOf(51, 600);
  EXPECT_EQ(Admit(end), Refusal::kNone);
  EXPECT_EQ(end.opened, OpenedPayload::kCallSession);
  EXPECT_EQ(std::vector<uint8_t>(end.data_buffer, end.data_buffer + end.length),
            std::vector<uint8_t>(bundle.begin() + 600, bundle.end()));
  job_unit_context again = endOf(51, 800);
  EXPECT_EQ(Admit(again), Refusal::kReplayed) << "an end again";
  job_unit_context late = whole(51);
  EXPECT_EQ(Admit(late), Refusal::kNone) << "the whole after its end";

  job_unit_context first = whole(53);
  EXPECT_EQ(Admit(first), Refusal::kNone);
  job_unit_context after = endOf(53, 600);
  EXPECT_EQ(Admit(after), Refusal::kReplayed) << "an end after its whole";
  EXPECT_EQ(gate_.Refused(), 0u) << "a refused end is what a loss left: neither counted nor logged";

  // Ends claiming a short text's code spend none of its key's tries.
  for (uint32_t number = 61; number < 81; number += 2) {
    job_unit_context textEnd = Arrival(142, TextBytes("ok"), call.get(), number);
    textEnd.tail_offset = 1306;
    EXPECT_EQ(Admit(textEnd), Refusal::kContent);
  }
  job_unit_context text = Arrival(142, TextBytes("ok"), call.get(), 81);
  EXPECT_EQ(Admit(text), Refusal::kNone) << "a genuine short text after ends of its code";
}
