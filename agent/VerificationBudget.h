#pragma once
// The RSA work that datagrams from the network may cost the manager thread.
//
// A signature check or the opening of a sealed secret takes from tens to
// hundreds of microseconds, and one host can send tens of thousands of
// datagrams a second that each ask for one. The budget
// - remembers the outcome of a check for the exact bytes it ran on, so that a
//   command resent every second, a pending command checked again or a replayed
//   copy costs a digest, not a check;
// - grants new checks from token buckets: one per source address, so that one
//   sender cannot take the others' share, and one per class of sender, so
//   that all of them together cannot hold the thread. The classes are the
//   known (the service's hosts, relays and bound peers, which the caller
//   names) and the strangers: no stranger, spoofed or not, can use up what
//   the known draw on;
// - counts the inputs its caller drops, so that a flood costs one log line per
//   burst.
// Before it spends a check, it has the caller look at the input's form (that
// it parses and has its fields), so that garbage costs nothing.
//
// Manager thread only.

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "agent/SourceBuckets.h"
#include "common/base/DropBurst.h"

class VerificationBudget {
 public:
  struct Limits {
    double perSourcePerSecond;
    double perSourceBurst;
    double newStrangerTokens;  // what a stranger's bucket starts with
    double strangersPerSecond;
    double strangersBurst;
    double knownPerSecond;
    double knownBurst;
    size_t rememberedOutcomes;
    int64_t rememberMilliseconds;
    size_t trackedSources;
    // The time one grant stands for: a check that runs longer costs one
    // grant more for each further share of it.
    int64_t grantMilliseconds;
  };

  // One grant is one costly operation: a command or certificate checked
  // against every web-service key (one RSA-1024 verification per key, each
  // reading the key from its text first), a seal opened (two private-key
  // decryptions and a verification) or made (a private-key signature and two
  // encryptions). Measured with crypto_bench on the 8-core build machine: a
  // verification from the key's text 0.23 ms in the Release build and 0.85 ms
  // in the sanitizer build (reading the key dominates), a seal made 0.41 and
  // 1.1 ms, opened 0.52 and 1.1 ms. With two service keys a grant thus costs
  // at most about 0.5 ms (Release) or 1.7 ms (sanitizer): 50 grants a second
  // hold the manager thread at most 2.5 % (8.5 %) of the time, a full burst of
  // 100 once for 50 ms (170 ms), and one sender's burst of 20 for 10 ms
  // (34 ms), against the 30 ms of a manager step. The 50 are split evenly
  // between the known and the strangers.
  // Those figures are the build machine's: a loaded machine or a slower
  // build runs a check for far longer (the sanitizer client was seen at
  // 45 ms a check, its allocator tracing every one of the decoder's
  // allocations), and fifty of those a second would take the manager thread
  // whole. So a check is timed, and one that runs past a grant's time (2 ms)
  // costs its class's share a grant for each 2 ms it took. A source's own
  // bucket counts operations.
  // A genuine peer stays far below its 10 a second: a handshake asks for two
  // on each side (the certificate, then the seal), an invitation for two (the
  // envelope, then the request inside), the service resends a command once a
  // second (and the resent copy is remembered), a recorder acknowledges or
  // reports a few times a minute.
  // Sources are tracked in a table of 16,384 entries (under 1 MiB) that
  // lets its least recently used strangers go, where a full map used to be
  // cleared: a host that floods from its own address keeps its spent bucket
  // however many spoofed addresses come between. A stranger's bucket starts
  // full: first contacts come once (a certificate answer, a sealed secret,
  // an acknowledgement) and several peers may share one address. A spoofer
  // thus buys checks with fresh addresses, but only from the strangers'
  // share, which the known never draw on; a start below one check would
  // lose genuine first contacts and, with any start of one check or more, a
  // flood of fresh addresses spends the strangers' share alike.
  // Outcomes are remembered for 2 minutes, longer than a pending command
  // waits (1 minute) while it is checked again every second; 1,024 of them,
  // far more than the at most 150 new ones that the total allows within a
  // second, so one that is used every second is never pushed out.
  static constexpr Limits kDefaultLimits = {10, 20, 20, 25, 50, 25, 50, 1024, 120'000, 16384, 2};

  // A sender's draws on the lower half of its class's share: a handshake
  // and an invitation's worth, one earned back every two seconds.
  static constexpr double kReserveDraws = 4;
  static constexpr double kReserveDrawsPerSecond = 0.5;

  enum class Verdict { kConfirmed, kMalformed, kRefused, kOverBudget };

  // The source of the agent's own inputs (a report answer, a command it
  // keeps): no network sender can make them, so they are always granted.
  static constexpr const char* kOwnInput = "";

  // `nowMilliseconds` is a monotonic clock.
  explicit VerificationBudget(std::function<int64_t()> nowMilliseconds, const Limits& limits = kDefaultLimits);

  // The outcome of `verify` (a callable taking an `Outcome&` and returning
  // whether the input checked) for `bytes` checked under `context` (what else
  // the outcome depends on, such as the keys): remembered from an earlier
  // run, or from a new run when `hasForm` (a cheap callable) accepts the input
  // and the budget grants a check to `source`. kConfirmed fills `outcome`;
  // kMalformed and kOverBudget mean that `verify` did not run.
  template <typename Outcome, typename HasForm, typename Verify>
  Verdict Check(const std::string& source, const std::string& context, const std::string& bytes, Outcome& outcome,
                HasForm&& hasForm, Verify&& verify);

  // Names the sources that draw on the known share; without it every
  // network source is a stranger.
  void SetKnownSources(std::function<bool(const std::string&)> isKnown) { isKnown_ = std::move(isKnown); }

  // `cost` costly operations whose outcome is not worth remembering (a
  // sealed secret opens once); true when the budget grants all of them to
  // `source`, and then they are spent.
  bool Grant(const std::string& source, int cost = 1);

  // `cost` costly operations on an input whose outcome is not remembered
  // (an envelope opens once), after `hasForm` (a cheap callable) accepted
  // it: kConfirmed when they are granted to `source` and spent, kMalformed
  // or kOverBudget when not. A sender over its budget costs not even the
  // look at the form.
  template <typename HasForm>
  Verdict Afford(const std::string& source, int cost, HasForm&& hasForm);

  // Counts one dropped input; true when it opens a burst, which is worth one
  // log line naming how many the burst before held.
  bool CountDrop();
  uint64_t DropsInBurstBefore() const { return drops_.PreviousBurstSize(); }

  // Costly operations granted so far: the work the budget let through.
  uint64_t Granted() const { return granted_; }

 private:
  using Bucket = TokenBucket;
  struct Remembered {
    std::any outcome;  // empty when the input was refused
    int64_t expiresAt = 0;
    std::list<std::string>::iterator age;
  };

  static std::string DigestOf(const std::string& context, const std::string& bytes);
  // The outcome remembered for the digest (touching it), or null.
  const std::any* Recall(const std::string& digest);
  void Remember(const std::string& digest, std::any outcome);
  // The buckets `source` draws on, and their rates.
  struct Draw {
    Bucket& own;
    Bucket& share;
    Bucket& allowance;  // draws on the lower half of the share
    double sharePerSecond;
    double shareBurst;
  };
  Draw DrawOf(const std::string& source, int64_t now);
  // Whether the draw's buckets, refilled to `now`, hold `cost` operations:
  // the sender's own, its class's share and, below the share's upper half,
  // its reserve allowance.
  bool Fits(const Draw& draw, int cost, int64_t now);
  // Takes `cost` operations from the buckets that Fits found holding them.
  static void Spend(const Draw& draw, int cost);
  static bool DrawsOnReserve(const Draw& draw);
  // Charges the class of `source` for a check that ran `elapsedMs`, beyond
  // the one grant it was given.
  void ChargeRunTime(const std::string& source, int64_t elapsedMs);

  std::function<int64_t()> now_;
  Limits limits_;
  std::function<bool(const std::string&)> isKnown_;
  Bucket strangers_;
  Bucket known_;
  SourceBuckets sources_;
  SourceBuckets reserveAllowances_;
  std::unordered_map<std::string, Remembered> outcomes_;
  std::list<std::string> leastRecentFirst_;
  DropBurst drops_;
  uint64_t granted_ = 0;
};

// One look at the sender's buckets serves both the refusal before the form
// and the spending after it: the form's look touches no bucket.
template <typename HasForm>
VerificationBudget::Verdict VerificationBudget::Afford(const std::string& source, int cost, HasForm&& hasForm) {
  if (source == kOwnInput) {
    if (!std::forward<HasForm>(hasForm)()) return Verdict::kMalformed;
  } else {
    const int64_t now = now_();
    const Draw draw = DrawOf(source, now);
    if (!Fits(draw, cost, now)) return Verdict::kOverBudget;
    if (!std::forward<HasForm>(hasForm)()) return Verdict::kMalformed;
    Spend(draw, cost);
  }
  granted_ += static_cast<uint64_t>(cost);
  return Verdict::kConfirmed;
}

template <typename Outcome, typename HasForm, typename Verify>
VerificationBudget::Verdict VerificationBudget::Check(const std::string& source, const std::string& context,
                                                      const std::string& bytes, Outcome& outcome, HasForm&& hasForm,
                                                      Verify&& verify) {
  const std::string digest = DigestOf(context, bytes);
  if (const std::any* remembered = Recall(digest)) {
    if (!remembered->has_value()) return Verdict::kRefused;
    if (const auto* known = std::any_cast<Outcome>(remembered)) {
      outcome = *known;
      return Verdict::kConfirmed;
    }
  }
  const Verdict afforded = Afford(source, 1, std::forward<HasForm>(hasForm));
  if (afforded != Verdict::kConfirmed) return afforded;
  Outcome checked{};
  const int64_t started = now_();
  const bool confirmed = std::forward<Verify>(verify)(checked);
  ChargeRunTime(source, now_() - started);
  Remember(digest, confirmed ? std::any(checked) : std::any());
  if (!confirmed) return Verdict::kRefused;
  outcome = std::move(checked);
  return Verdict::kConfirmed;
}
