// libFuzzer target for the receive gate's forms: how often a blind forger's
// datagram gets through. Such a forger knows the clear header (ids, session,
// the sender's endpoint and a fresh message number) but not the session key,
// so what it sends decrypts to random bytes. The target plays that forger
// under a known key: the input picks a code, a datatype and a length and seeds
// a generator; each input sends 64 payloads of random bytes from it to a gate
// whose keyring binds one peer with a handshake cipher and a call session.
// The input cannot steer the bytes beyond choosing the seed, which is what a
// forger's tries amount to.
//
// Invariant: every code's form, and the form of a media bundle's end (the
// input's second byte chooses the end of a message, for every code), admits
// random bytes with a chance below 2^-24 (the bounds are written beside the
// forms, ReceiveRules.h), so a run of a few million tries admits none on
// average: any admission of a random payload, for any code that the gate
// opens, is a finding. Short texts are the exception that their key's tries
// bound (TextTries.h): random bytes meet their form once in some hundreds,
// so the gate looks at them only while the key has tries left; for a text
// code, an admission beyond the tries that the run's time allowed is a
// finding. At exit the target prints the tries per code.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "agent/ReceiveGate.h"
#include "agent/ReceiveRules.h"
#include "agent/bundles/MediaBundles.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "agent/records/TextTries.h"
#include "common/base/Base64.h"
#include "fuzz/InvariantCheck.h"

namespace {

constexpr uint32_t kOwnId = 100;
constexpr uint32_t kPeerId = 200;  // numbers odd
constexpr uint32_t kSession = 4242;
const char* const kPeerAddress = "10.0.0.2";
constexpr uint16_t kPeerPort = 40000;
constexpr int kTriesPerInput = 64;
constexpr size_t kLongestPayload = 1400;

// Every code that the gate opens under a key.
constexpr uint8_t kOpenedCodes[] = {70, 71, 72, 73, 78, 79, 80, 85, 86, 87, 88, 89, 150, 130, 139, 142, 151, 167, 217};
// The tally of the ends of messages (no code is 0).
constexpr uint8_t kTailTally = 0;
constexpr uint8_t kMediaDatatypes[] = {kKeyFrameDatatype, kOtherFrameDatatype, kKeyFrameBundleDatatype,
                                       kOtherFrameBundleDatatype};

std::unique_ptr<NetworkSession> MakeSession(uint8_t seed) {
  RequestInfos exchange;
  exchange.suite = kSessionSuite;
  exchange.SessionID = kSession;
  uint8_t key[16];
  uint8_t iv[16];
  for (uint8_t i = 0; i < 16; ++i) {
    key[i] = static_cast<uint8_t>(seed * 31 + i);
    iv[i] = static_cast<uint8_t>(seed * 17 - i);
  }
  Base64EncodeToString(key, 16, exchange.KeyText);
  Base64EncodeToString(iv, 16, exchange.IVText);
  auto session = std::make_unique<NetworkSession>(kSession);
  if (!session->Init(exchange, kOwnId, kPeerId)) std::abort();
  return session;
}

class BoundPeer : public ReceiveGate::Keyring {
 public:
  NetworkSession* PeerCipher(uint32_t peerId) override { return peerId == kPeerId ? cipher.get() : nullptr; }
  NetworkSession* CallSession(uint32_t peerId, uint32_t session) override {
    return peerId == kPeerId && session == kSession ? call.get() : nullptr;
  }
  NetworkSession* MonitoredSession(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  bool IsBound(uint32_t peerId) override { return peerId == kPeerId; }
  bool IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) override {
    return peerId == kPeerId && ip == kPeerAddress && port == kPeerPort;
  }
  bool IsRelay(const std::string&, uint16_t) override { return false; }
  std::string OwnTrafficKey() override { return "K9traffic"; }

  std::unique_ptr<NetworkSession> cipher = MakeSession(2);
  std::unique_ptr<NetworkSession> call = MakeSession(1);
};

struct Tally {
  uint64_t tries = 0;
  uint64_t admitted = 0;
};

struct Run {
  // A forger sends no faster than the cooling lets it: 10 tries a second,
  // so that every try meets the form rather than the cooling time.
  static constexpr int64_t kStartMs = 1000000;
  int64_t nowMs = kStartMs;
  uint32_t number = 1;
  BoundPeer keyring;
  ReceiveGate gate{keyring, [] { return std::string("/dev/null"); }, [this] { return nowMs; }};
  std::map<uint8_t, Tally> tallies;

  ~Run() {
    for (const auto& [code, tally] : tallies) {
      std::fprintf(stderr, "%s %u: %llu random payloads, %llu admitted\n", code == kTailTally ? "ends of" : "code",
                   code == kTailTally ? kMediaPacketCode : code,
                   static_cast<unsigned long long>(tally.tries), static_cast<unsigned long long>(tally.admitted));
    }
  }

  // Whether a text code's admissions stay within the tries that its key
  // allowed since the run began.
  bool WithinTextTries(uint8_t code) {
    if (RuleForCode(code).form != PayloadForm::kText) return false;
    const double seconds = static_cast<double>(nowMs - kStartMs) / 1000;
    return static_cast<double>(tallies[code].admitted) <= 1 + TextTries::kBurstTries + seconds * TextTries::kTriesPerSecond;
  }

  bool Try(uint8_t code, uint8_t datatype, uint32_t tailOffset, std::vector<uint8_t>& payload) {
    nowMs += 100;
    number += 2;
    job_unit_context job;
    job.message_code = code;
    job.datatype = datatype;
    job.Sender_ID = kPeerId;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = kSession;
    job.group_timestamp = number;
    job.tail_offset = tailOffset;
    job.Str = kPeerAddress;
    job.remote_port = kPeerPort;
    job.length = static_cast<uint32_t>(payload.size());
    job.data_buffer = payload.data();
    const ReceiveGate::Refusal refusal = gate.Admit(job, nowMs / 1000);
    // A short text meets the form only while its key has tries left.
    Check(refusal == ReceiveGate::Refusal::kNone || refusal == ReceiveGate::Refusal::kContent ||
              refusal == ReceiveGate::Refusal::kHeldBack,
          "a forger's fresh number from the bound endpoint meets the form");
    Tally& tally = tallies[tailOffset != 0 ? kTailTally : code];
    tally.tries += 1;
    tally.admitted += refusal == ReceiveGate::Refusal::kNone ? 1 : 0;
    return refusal == ReceiveGate::Refusal::kNone;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run run;
  if (size < 4) return 0;
  const uint8_t code = kOpenedCodes[data[0] % sizeof kOpenedCodes];
  const uint8_t datatype = code == kMediaPacketCode ? kMediaDatatypes[data[1] % sizeof kMediaDatatypes] : 2;
  const size_t length = 1 + (size_t{data[2]} << 8 | data[3]) % kLongestPayload;
  // The end of a message whose beginning was lost, as the reassembler hands
  // it on, for any code: only a media bundle's is ever opened.
  const uint32_t tailOffset = (data[1] & 0x80) != 0 ? 1306 : 0;
  std::seed_seq seed(data + 4, data + size);
  std::mt19937_64 random(seed);
  std::vector<uint8_t> payload(length);
  for (int i = 0; i < kTriesPerInput; ++i) {
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
    const bool admitted = run.Try(code, datatype, tailOffset, payload);
    Check(!admitted || (tailOffset == 0 && run.WithinTextTries(code)), "random bytes passed a code's form");
  }
  return 0;
}
