#pragma once
// The RSA work that datagrams from the network may cost the manager thread.
//
// A signature check or the opening of a sealed secret takes from tens to
// hundreds of microseconds, and one host can send tens of thousands of
// datagrams a second that each ask for one, claiming any source address. The
// budget
// - remembers the outcome of a check for the exact bytes it ran on, so that a
//   command resent every second, a pending command checked again or a replayed
//   copy costs a digest, not a check;
// - charges a new check to whom the input shows itself to be, not to the
//   address it claims: an input that carries what only one party holds (a
//   bound peer's own certificate, a command naming this user or a bound peer
//   with that user's traffic key) or that answers a request of ours (a
//   sealed secret, a session answer), and the seal made for a certificate
//   that checked, draw on that party's bucket and on the vouched share,
//   which nothing else can reach; any other input draws on its address's
//   bucket and on the share of its address's class: the known addresses
//   (the service's hosts, relays and bound peers) or the strangers. A flood
//   that claims a bound peer's or the service's address thus spends the
//   known addresses' share, never the peer's or the service's vouched
//   checks;
// - gives a second chance to the same bytes asked again from the same
//   address: an input turned away for want of budget is noted (RecentAsks),
//   and when it comes again within a few seconds, as the design's senders
//   resend, it draws on the resent share, which new bytes never reach. A
//   first contact from a new address therefore wins through a flood from any
//   number of spoofed addresses with its second copy, and a new address gets
//   no allowance of its own beyond what its class's share holds;
// - charges a check's run time to the share that paid for it;
// - counts the inputs its caller drops, so that a flood costs one log line
//   per burst, and one more per burst for each known address a flood claims.
// Before it spends a check, it has the caller look at the input's form (that
// it parses and has its fields), so that garbage costs nothing.
//
// What a forger can still do, and the odds (a forger that spoofs any address
// and reads every clear header):
// - Flood claiming a bound peer's or the service's address: it spends the
//   known addresses' share (100 grants a second) and that address's own
//   bucket. The peer's and the service's vouched inputs are untouched; an
//   input of theirs that nothing vouches for (an invitation's envelope from
//   a bound peer) is refused at its first copy and granted at its second
//   from the resent share, as long as the flood does not also resend.
// - Flood from fresh addresses: it spends the strangers' share. A new peer's
//   first certificate request loses to it at the first copy and wins with
//   its next one from the same address (the copy to the next receiver 80 ms
//   later, or the repeat after 2 s): the resent share is reached only by
//   bytes noted, with their address, when turned away. A flood that cycles
//   its junk over fresh addresses never reaches it. With 65,536 notes, a
//   flood of new inputs at 20,000 a second keeps a note about 3 s.
// - Flood that sends each junk input twice from one spoofed address: each
//   pair earns one check from the resent share (50 a second) and the junk's
//   outcome is then remembered, so a third copy costs nothing. A genuine
//   second copy then wins with odds of about 50 / (the flood's pairs a
//   second) per copy: a forger that doubles its datagrams brings a first
//   contact back to a lottery, which the design's resends (every second for
//   a command, twice for an invitation, per receiver and once more for a
//   certificate request) play several times.
// - A forger that holds what vouches for a party: a peer's certificate
//   document (any user the peer ever handshook with holds it) or a user's
//   traffic key (a command for that user carries it in clear) can spend that
//   party's bucket (10 a second) and, with several parties' texts, the
//   vouched share. The party's resends still find the resent share.
// - A forger off the path that never handshook with the party cannot vouch
//   for it: a traffic key or a certificate is far beyond guessing, and the
//   session id that an answer of ours awaits is a 32-bit number.
// What the limits cost the machine is under kDefaultLimits.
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

#include "agent/RecentAsks.h"
#include "agent/SourceBuckets.h"
#include "common/base/DropBurst.h"

class VerificationBudget {
 public:
  struct Limits {
    double perRequesterPerSecond;  // a vouched party, or an address
    double perRequesterBurst;
    double newAddressTokens;  // what a new address's bucket starts with
    double vouchedPerSecond;
    double vouchedBurst;
    double knownPerSecond;  // what known addresses ask that nothing vouches for
    double knownBurst;
    double strangersPerSecond;
    double strangersBurst;
    double resentPerSecond;
    double resentBurst;
    size_t rememberedOutcomes;
    int64_t rememberMilliseconds;
    size_t trackedRequesters;
    size_t notedAsks;
    // How long a turned-away input waits for its second copy.
    int64_t resendWithinMilliseconds;
    // The time one grant stands for: a check is charged the time it ran.
    int64_t grantMilliseconds;
    // What a check takes before it runs: the least it costs, however quickly
    // it ran.
    double checkGrants;
  };

  // One grant is one costly operation: a command or certificate checked
  // against every web-service key (one RSA-1024 verification per key, each
  // reading the key from its text first), a seal opened (two private-key
  // decryptions and a verification) or made (a private-key signature and two
  // encryptions). Measured with crypto_bench on the 8-core build machine: a
  // verification from the key's text 0.23 ms in the Release build and 0.85 ms
  // in the sanitizer build (reading the key dominates), a seal made 0.41 and
  // 1.1 ms, opened 0.52 and 1.1 ms.
  // A grant stands for 1 ms of checking. A check is timed: it takes a fifth
  // of a grant before it runs and is then charged what it ran beyond that,
  // to the requester's bucket and to the share that paid (the clock counts
  // whole milliseconds, so a quick check is charged a whole one now and then,
  // as often as it crosses one: on average its time). Keys already read are
  // kept (PublicKeyCache), so a check of a command or a certificate against
  // the service's keys costs about 0.05 ms in the Release build and 0.1-0.3 ms
  // in the sanitizer build; a seal (Afford) is charged the operations it
  // names, a grant each. The four shares together earn 350 grants a second,
  // so checks hold the manager thread at most about 35 % of the time
  // whatever the build or the machine's load: a share affords a flood of
  // well over 300 quick checks a second whole, so that it delays nobody. A
  // share's burst is two seconds of it.
  // A requester's own bucket earns 40 grants a second, 80 at once: 40 % of
  // its class's share, which one sender can therefore never take whole. A
  // genuine peer stays far below: a handshake asks for two operations on
  // each side (the certificate, then the seal), an invitation for two (the
  // envelope, then the request inside), the service resends a command once
  // a second (and the resent copy is remembered), a recorder acknowledges or
  // reports a few times a minute. A new address starts with a handshake and
  // an invitation's worth (4), which its class's share still has to hold.
  // Requesters are tracked in a table of 16,384 entries (under 1 MiB) that
  // lets its least recently used strangers go: a host that floods from its
  // own address keeps its spent bucket however many spoofed addresses come
  // between.
  // Outcomes are remembered for 2 minutes, longer than a pending command
  // waits (1 minute) while it is checked again every second; 4,096 of them,
  // more than the quick checks that the total allows within two seconds, so
  // that junk sent again costs a digest.
  // 65,536 turned-away inputs are noted (1 MiB), each for 3 s: longer than
  // between the copies of an invitation (60 ms), of a certificate request
  // (80 ms between receivers, 2 s for the repeat) and of a command (1 s).
  static constexpr Limits kDefaultLimits = {40,   80,    4,     100,     200,   100,   200,  100, 200,
                                            50,   100,   4096,  120'000, 16384, 65536, 3000, 1,   0.2};

  enum class Verdict { kConfirmed, kMalformed, kRefused, kOverBudget };

  // Who asks for a check, as far as the input tells without one.
  struct Requester {
    // The source address the datagram claims; kOwnInput for the agent's own.
    std::string address;
    // The party whose own text the input carries (see above); empty when
    // nothing in it vouches for anyone.
    std::string party;

    static Requester Claiming(std::string address) { return {std::move(address), {}}; }
    static Requester VouchedFor(std::string party, std::string address) {
      return {std::move(address), std::move(party)};
    }
  };

  // The source of the agent's own inputs (a report answer, a command it
  // keeps): no network sender can make them, so they are always granted.
  static constexpr const char* kOwnInput = "";

  // `nowMilliseconds` is a monotonic clock.
  explicit VerificationBudget(std::function<int64_t()> nowMilliseconds, const Limits& limits = kDefaultLimits);

  // The outcome of `verify` (a callable taking an `Outcome&` and returning
  // whether the input checked) for `bytes` checked under `context` (what else
  // the outcome depends on, such as the keys): remembered from an earlier
  // run, or from a new run when `hasForm` (a cheap callable) accepts the input
  // and the budget grants a check to `requester`. kConfirmed fills `outcome`;
  // kMalformed and kOverBudget mean that `verify` did not run.
  template <typename Outcome, typename HasForm, typename Verify>
  Verdict Check(const Requester& requester, const std::string& context, const std::string& bytes, Outcome& outcome,
                HasForm&& hasForm, Verify&& verify);

  // Names the addresses whose inputs that nothing vouches for draw on the
  // known addresses' share; without it every network source is a stranger.
  void SetKnownSources(std::function<bool(const std::string&)> isKnown) { isKnown_ = std::move(isKnown); }

  // `cost` costly operations on `bytes` whose outcome is not worth
  // remembering (a sealed secret opens once): true when the budget grants
  // all of them to `requester`, and then they are spent.
  bool Grant(const Requester& requester, const std::string& bytes, int cost = 1);

  // `cost` costly operations on `bytes`, whose outcome is not remembered (an
  // envelope opens once), after `hasForm` (a cheap callable) accepted them:
  // kConfirmed when they are granted to `requester` and spent, kMalformed or
  // kOverBudget when not. A requester over its budget costs not even the
  // look at the form.
  template <typename HasForm>
  Verdict Afford(const Requester& requester, const std::string& bytes, int cost, HasForm&& hasForm);

  // Counts one dropped input from `address`; true when it opens a burst,
  // which is worth one log line naming how many the burst before held. A
  // known address has bursts of its own: a flood that claims it is told
  // apart from floods from strangers.
  bool CountDrop(const std::string& address);
  uint64_t DropsInBurstBefore(const std::string& address) const;
  bool IsKnownAddress(const std::string& address) const { return address != kOwnInput && isKnown_(address); }

  // Costly operations granted so far: the work the budget let through.
  uint64_t Granted() const { return granted_; }

 private:
  using Bucket = TokenBucket;
  struct Remembered {
    std::any outcome;  // empty when the input was refused
    int64_t expiresAt = 0;
    std::list<std::string>::iterator age;
  };
  // A share of the total and its rates.
  struct Share {
    Bucket bucket;
    double perSecond;
    double burst;
  };
  // The buckets a requester draws on.
  struct Draw {
    Bucket& own;
    Share& share;
  };
  // What an input takes from the buckets before its work runs, and the
  // costly operations that work holds.
  struct Charge {
    double grants;
    int operations;
  };
  // What paid for a grant: a requester's bucket (none for a resent copy)
  // and a share; nothing for the agent's own input.
  struct Payer {
    Bucket* own = nullptr;
    Share* share = nullptr;
  };

  static std::string DigestOf(const std::string& context, const std::string& bytes);
  // The outcome remembered for the digest (touching it), or null.
  const std::any* Recall(const std::string& digest);
  void Remember(const std::string& digest, std::any outcome);
  Draw DrawOf(const Requester& requester, int64_t now);
  // Grants `cost` operations on the input of `digest`: from the requester's
  // buckets, else, for a second copy from the same address, from the resent
  // share; kOverBudget when neither holds them (the input is then noted),
  // else `paid` names the share that paid, once `hasForm` accepted the
  // input. kOwnInput pays nothing: `paid` stays null.
  template <typename HasForm>
  Verdict Spend(const Requester& requester, const std::string& digest, const Charge& charge, HasForm&& hasForm,
                Payer& paid);
  // Whether the requester's bucket and its share hold `cost` operations.
  bool Fits(const Draw& draw, double cost, int64_t now);
  bool FitsResent(const std::string& ask, double cost, int64_t now);
  // Charges `paid` for a check that ran `elapsedMs`, beyond what it took
  // before it ran.
  void ChargeRunTime(const Payer& paid, int64_t elapsedMs);

  std::function<int64_t()> now_;
  Limits limits_;
  std::function<bool(const std::string&)> isKnown_;
  Share vouched_;
  Share known_;
  Share strangers_;
  Share resent_;
  SourceBuckets requesters_;
  RecentAsks turnedAway_;
  std::unordered_map<std::string, Remembered> outcomes_;
  std::list<std::string> leastRecentFirst_;
  DropBurst drops_;
  // Bursts of drops claiming each known address; an address leaves when it
  // is no longer known.
  std::unordered_map<std::string, DropBurst> knownAddressDrops_;
  uint64_t granted_ = 0;
};

template <typename HasForm>
VerificationBudget::Verdict VerificationBudget::Spend(const Requester& requester, const std::string& digest,
                                                      const Charge& charge, HasForm&& hasForm, Payer& paid) {
  paid = Payer{};
  if (requester.address == kOwnInput) {
    if (!std::forward<HasForm>(hasForm)()) return Verdict::kMalformed;
  } else {
    const int64_t now = now_();
    const Draw draw = DrawOf(requester, now);
    // A second copy is the same bytes from the same address, as a sender
    // resends; a spoofer's flood that cycles its junk over fresh addresses
    // never makes one.
    const std::string ask = digest + requester.address;
    const double cost = charge.grants;
    if (Fits(draw, cost, now)) {
      if (!std::forward<HasForm>(hasForm)()) return Verdict::kMalformed;
      draw.own.tokens -= cost;
      paid = {&draw.own, &draw.share};
    } else if (FitsResent(ask, cost, now)) {
      if (!std::forward<HasForm>(hasForm)()) return Verdict::kMalformed;
      paid.share = &resent_;
    } else {
      turnedAway_.Note(ask, now, limits_.resendWithinMilliseconds);
      return Verdict::kOverBudget;
    }
    paid.share->bucket.tokens -= cost;
  }
  granted_ += static_cast<uint64_t>(charge.operations);
  return Verdict::kConfirmed;
}

template <typename HasForm>
VerificationBudget::Verdict VerificationBudget::Afford(const Requester& requester, const std::string& bytes, int cost,
                                                       HasForm&& hasForm) {
  Payer paid;
  return Spend(requester, DigestOf("afford", bytes), Charge{static_cast<double>(cost), cost},
               std::forward<HasForm>(hasForm), paid);
}

template <typename Outcome, typename HasForm, typename Verify>
VerificationBudget::Verdict VerificationBudget::Check(const Requester& requester, const std::string& context,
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
  Payer paid;
  const Verdict granted = Spend(requester, digest, Charge{limits_.checkGrants, 1}, std::forward<HasForm>(hasForm), paid);
  if (granted != Verdict::kConfirmed) return granted;
  Outcome checked{};
  const int64_t started = now_();
  const bool confirmed = std::forward<Verify>(verify)(checked);
  ChargeRunTime(paid, now_() - started);
  Remember(digest, confirmed ? std::any(checked) : std::any());
  if (!confirmed) return Verdict::kRefused;
  outcome = std::move(checked);
  return Verdict::kConfirmed;
}
