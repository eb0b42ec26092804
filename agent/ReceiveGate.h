#pragma once
// The one door between the network and the handlers. Our datagrams carry no
// tag, so a message proves itself by what it is: its number is of the
// sender's parity, not taken before and not further ahead than its sender
// could have got, it comes from the endpoint that its sender is bound at (or
// through a relay), and what it decrypts to is what its code must carry.
// Only then is its number remembered and its payload opened in place for the
// handlers; a refused message changes nothing (no window, no session
// activity, no repeat rule downstream) and costs one log line per burst. A
// short text, whose form random bytes meet now and then, is looked at only
// while its key has tries left (TextTries): forgeries spend them, so a
// genuine short text waits only while a forger tries that key, and the log
// says so.
//
// The end of a media bundle whose beginning was lost (the reassembler hands
// it on with tail_offset) is decrypted from its place in the message and
// must hold audio packets whole (BundleTail.h); the window takes it once for
// its number, apart from the whole message, which may still follow. Its
// refusal is neither counted nor logged.
//
// Threads: the manager thread only, like the tables the keyring reads.

#include <cstdint>
#include <functional>
#include <string>

#include "agent/ReceiveRules.h"
#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/SteadyMilliseconds.h"

class NetworkSession;

class ReceiveGate {
 public:
  // What the gate reads of the agent's tables.
  class Keyring {
   public:
    virtual ~Keyring() = default;
    // The sender's handshake cipher, when ready.
    virtual NetworkSession* PeerCipher(uint32_t peerId) = 0;
    // A session of the own call with the sender, when ready.
    virtual NetworkSession* CallSession(uint32_t peerId, uint32_t sessionId) = 0;
    // A session of a monitored user's call between the two ids, when ready.
    virtual NetworkSession* MonitoredSession(uint32_t senderId, uint32_t receiverId, uint32_t sessionId) = 0;
    // The peer has an endpoint that a binding or a call set.
    virtual bool IsBound(uint32_t peerId) = 0;
    // The address and port are one of the peer's endpoints.
    virtual bool IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) = 0;
    // The address and port are a relay's: traffic of any peer may come that way.
    virtual bool IsRelay(const std::string& ip, uint16_t port) = 0;
    // Empty while the own certificate has none.
    virtual std::string OwnTrafficKey() = 0;
  };

  enum class Refusal {
    kNone,
    kNoKey,      // no ready cipher for the sender (and session)
    kOwnParity,  // a number of the receiver's own side: a reflection
    kReplayed,   // taken before, or older than the window
    kBeyondReach,  // further ahead of the window than its sender could be
    kSource,     // not from where the sender is bound
    kContent,    // decrypts to something its code never carries
    kHeldBack,   // a short text while forgers spend its key's tries
  };

  // `milliseconds` is the clock of the message numbers' reach and of the
  // texts' tries.
  ReceiveGate(Keyring& keyring, std::function<std::string()> logPath,
              std::function<int64_t()> milliseconds = SteadyMilliseconds);

  // Checks a message from the network before any handler sees it; internal
  // posts pass untouched. On kNone an encrypted payload is decrypted in place
  // and `job.opened` names its key. On a refusal the job is unchanged, and
  // the first refusal of a burst is logged.
  Refusal Admit(job_unit_context& job, int64_t now);

  static const char* Describe(Refusal refusal);

  // Messages from the network refused since the gate was made (ends of
  // messages aside).
  uint64_t Refused() const { return refused_; }

 private:
  Refusal Check(job_unit_context& job, int64_t nowMs);
  // The checks of a message under `session` after its key and source.
  Refusal CheckUnderKey(job_unit_context& job, NetworkSession& session, bool own, const ReceiveRule& rule,
                        int64_t nowMs);
  void LogRefusal(const job_unit_context& job, Refusal refusal, int64_t now);
  void LogHeldBack(const job_unit_context& job, const NetworkSession& session, int64_t now);

  Keyring& keyring_;
  std::function<std::string()> logPath_;
  std::function<int64_t()> milliseconds_;
  DropBurst refusals_;
  DropBurst heldBack_;
  uint64_t refused_ = 0;
};
