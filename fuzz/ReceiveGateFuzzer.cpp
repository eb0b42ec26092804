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
// Invariant: every code's form admits random bytes with a chance below 2^-24
// (the bounds are written beside the forms, ReceiveRules.h), so a run of a
// few million tries admits none on average: any admission of a random
// payload, for any code that the gate opens, is a finding. At exit the target
// prints the tries per code.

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
#include "agent/bundles/MediaBundles.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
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
  int64_t nowMs = 1000000;
  uint32_t number = 1;
  BoundPeer keyring;
  ReceiveGate gate{keyring, [] { return std::string("/dev/null"); }, [this] { return nowMs; }};
  std::map<uint8_t, Tally> tallies;

  ~Run() {
    for (const auto& [code, tally] : tallies) {
      std::fprintf(stderr, "code %u: %llu random payloads, %llu admitted\n", code,
                   static_cast<unsigned long long>(tally.tries), static_cast<unsigned long long>(tally.admitted));
    }
  }

  bool Try(uint8_t code, uint8_t datatype, std::vector<uint8_t>& payload) {
    nowMs += 100;
    number += 2;
    job_unit_context job;
    job.message_code = code;
    job.datatype = datatype;
    job.Sender_ID = kPeerId;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = kSession;
    job.group_timestamp = number;
    job.Str = kPeerAddress;
    job.remote_port = kPeerPort;
    job.length = static_cast<uint32_t>(payload.size());
    job.data_buffer = payload.data();
    const ReceiveGate::Refusal refusal = gate.Admit(job, nowMs / 1000);
    Check(refusal == ReceiveGate::Refusal::kNone || refusal == ReceiveGate::Refusal::kContent,
          "a forger's fresh number from the bound endpoint meets the form");
    Tally& tally = tallies[code];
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
  std::seed_seq seed(data + 4, data + size);
  std::mt19937_64 random(seed);
  std::vector<uint8_t> payload(length);
  for (int i = 0; i < kTriesPerInput; ++i) {
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
    Check(!run.Try(code, datatype, payload), "random bytes passed a code's form");
  }
  return 0;
}
