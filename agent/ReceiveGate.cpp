#include "agent/ReceiveGate.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "agent/LocalOnlyCodes.h"
#include "agent/bundles/CallMediaForm.h"
#include "agent/bundles/MediaBundles.h"
#include "agent/records/NetworkSession.h"
#include "common/base/Log.h"

namespace {

// The session-encrypted message's key, and which key that is.
struct FoundKey {
  NetworkSession* session = nullptr;
  OpenedPayload kind = OpenedPayload::kNo;
};

FoundKey FindKey(ReceiveGate::Keyring& keyring, PayloadKey key, const job_unit_context& job) {
  switch (key) {
    case PayloadKey::kPeerCipher:
      return {keyring.PeerCipher(job.Sender_ID), OpenedPayload::kPeerCipher};
    case PayloadKey::kCallSession:
      if (NetworkSession* own = keyring.CallSession(job.Sender_ID, job.session_ssrc)) {
        return {own, OpenedPayload::kCallSession};
      }
      // Only media of a monitored call reaches this client under a session
      // that is not its own.
      if (job.message_code != kMediaPacketCode) return {};
      return {keyring.MonitoredSession(job.Sender_ID, job.Receiver_ID, job.session_ssrc),
              OpenedPayload::kMonitoredSession};
    case PayloadKey::kNone:
      break;
  }
  return {};
}

bool FromAllowedSource(ReceiveGate::Keyring& keyring, SourceRule rule, const job_unit_context& job,
                       OpenedPayload kind) {
  if (rule == SourceRule::kAnywhere) return true;
  // A monitored call's media reaches this client only through a relay.
  if (kind == OpenedPayload::kMonitoredSession) return keyring.IsRelay(job.Str, job.remote_port);
  if (rule == SourceRule::kBoundIfKnown && !keyring.IsBound(job.Sender_ID)) return true;
  return keyring.IsBoundAt(job.Sender_ID, job.Str, job.remote_port) || keyring.IsRelay(job.Str, job.remote_port);
}

// The sides of the own sessions number their messages with their own
// parities, and the window holds the peer's numbers. A monitored call's two
// sides are both someone else, each counting from its own start, so neither
// rule fits there: its media is the relay's to vouch for.
bool IsOwnSession(OpenedPayload kind) { return kind != OpenedPayload::kMonitoredSession; }

}  // namespace

ReceiveGate::ReceiveGate(Keyring& keyring, std::function<std::string()> logPath,
                         std::function<int64_t()> milliseconds)
    : keyring_(keyring), logPath_(std::move(logPath)), milliseconds_(std::move(milliseconds)) {}

ReceiveGate::Refusal ReceiveGate::Admit(job_unit_context& job, int64_t now) {
  if (IsInternalPost(job) || job.abort) return Refusal::kNone;
  const Refusal refusal = Check(job, milliseconds_());
  // The end of a message is only what a loss left: a genuine one may hold
  // no whole packet or come again with one more fragment, and a forger's
  // fragments show in the reassembler's log or in its whole message's
  // refusal. So its refusal is no news.
  if (refusal != Refusal::kNone && job.tail_offset == 0) {
    ++refused_;
    LogRefusal(job, refusal, now);
  }
  return refusal;
}

ReceiveGate::Refusal ReceiveGate::Check(job_unit_context& job, int64_t nowMs) {
  const ReceiveRule rule = RuleForCode(job.message_code);
  // Only a media bundle's end is of use without its beginning; any other
  // end is refused before it costs a lookup or spends a text's tries.
  if (job.tail_offset != 0 && rule.form != PayloadForm::kMedia) return Refusal::kContent;
  if (rule.key == PayloadKey::kNone) {
    return FromAllowedSource(keyring_, rule.source, job, OpenedPayload::kNo) ? Refusal::kNone : Refusal::kSource;
  }
  const FoundKey key = FindKey(keyring_, rule.key, job);
  if (key.session == nullptr || !key.session->ready || job.data_buffer == nullptr || job.length == 0) {
    return Refusal::kNoKey;
  }
  if (!FromAllowedSource(keyring_, rule.source, job, key.kind)) return Refusal::kSource;
  // Every try at a short text counts, whatever its number: one off the path
  // must spend its tries on numbers out of reach too.
  const double weight = rule.form == PayloadForm::kText ? TextTries::WeightOf(job.length) : 0;
  TextTries& tries = key.session->textTries;
  if (!tries.Allows(weight, nowMs)) {
    LogHeldBack(job, *key.session, nowMs / 1000);
    return Refusal::kHeldBack;
  }
  const Refusal refusal = CheckUnderKey(job, *key.session, IsOwnSession(key.kind), rule, nowMs);
  if (refusal == Refusal::kNone) {
    job.opened = key.kind;
  } else {
    tries.Charge(weight, nowMs);
  }
  return refusal;
}

ReceiveGate::Refusal ReceiveGate::CheckUnderKey(job_unit_context& job, NetworkSession& session, bool own,
                                                const ReceiveRule& rule, int64_t nowMs) {
  const uint32_t number = job.group_timestamp;
  const bool tail = job.tail_offset != 0;
  if (own && (number & 1u) == session.ownParity) return Refusal::kOwnParity;
  // Read before any work: a replayed datagram costs no decryption.
  ReplayWindow& window = session.replayWindow;
  if (own && !(tail ? window.IsFreshTail(number) : window.IsFresh(number))) return Refusal::kReplayed;
  if (own && !window.IsWithinReach(number, nowMs)) return Refusal::kBeyondReach;

  std::vector<uint8_t> plain(job.length);
  const bool formed =
      session.CryptFrom(job.tail_offset, job.data_buffer, number, job.length, plain.data()) &&
      (tail ? IsCallMediaTail(job.datatype, plain.data(), plain.size(), number)
            : HasPayloadForm(rule.form, job.datatype, plain.data(), plain.size(),
                             rule.form == PayloadForm::kOwnTrafficKey ? keyring_.OwnTrafficKey() : std::string()));
  if (formed) {
    std::copy(plain.begin(), plain.end(), job.data_buffer);
    if (own && tail) window.AcceptTail(number, nowMs);
    if (own && !tail) window.Accept(number, nowMs);
    session.Touch();
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return formed ? Refusal::kNone : Refusal::kContent;
}

// One line a burst for each key that forgers try: an administrator learns
// whose short texts wait, and who is claimed.
void ReceiveGate::LogHeldBack(const job_unit_context& job, const NetworkSession& session, int64_t now) {
  if (!heldBack_.Count(now)) return;
  LogToFile("a+", logPath_(),
            "  HELD BACK short text code=%u of Sender_ID=%u session=%u claimed from addr=%s port=%u: forgeries "
            "spent the tries of its key (%llu refused so far); its short texts wait until the tries come back, "
            "one each %.0f s (further ones unlogged for %lld s; the burst before held %llu)  ",
            job.message_code, job.Sender_ID, job.session_ssrc, job.Str.c_str(), job.remote_port,
            static_cast<unsigned long long>(session.textTries.Charged()), 1.0 / TextTries::kTriesPerSecond,
            static_cast<long long>(DropBurst::kQuietSeconds),
            static_cast<unsigned long long>(heldBack_.PreviousBurstSize()));
}

void ReceiveGate::LogRefusal(const job_unit_context& job, Refusal refusal, int64_t now) {
  if (!refusals_.Count(now)) return;
  LogToFile("a+", logPath_(),
            "  REFUSED message code=%u datatype=%u Sender_ID=%u session=%u from addr=%s port=%u: %s "
            "(further refusals unlogged for %lld s; the burst before held %llu)  ",
            job.message_code, job.datatype, job.Sender_ID, job.session_ssrc, job.Str.c_str(), job.remote_port,
            Describe(refusal), static_cast<long long>(DropBurst::kQuietSeconds),
            static_cast<unsigned long long>(refusals_.PreviousBurstSize()));
}

const char* ReceiveGate::Describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "admitted";
    case Refusal::kNoKey:
      return "no key for its sender";
    case Refusal::kOwnParity:
      return "a number of our own side";
    case Refusal::kReplayed:
      return "a number taken before";
    case Refusal::kSource:
      return "not from its sender's endpoint";
    case Refusal::kBeyondReach:
      return "a number beyond its sender's reach";
    case Refusal::kContent:
      return "not what its code carries";
    case Refusal::kHeldBack:
      return "a short text while forgeries spend its key's tries";
  }
  return "";
}
