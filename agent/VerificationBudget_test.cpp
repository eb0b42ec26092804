#include "agent/VerificationBudget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Verdict = VerificationBudget::Verdict;
using Requester = VerificationBudget::Requester;

// Small numbers so that each limit shows within a few steps: per requester 2
// at once and 2 a second, a new address starting with 2 unless a case says
// otherwise, each share 3 at once and 4 a second (the resent one 2 and 2),
// 3 outcomes kept for 1 s, one set of 4 requesters tracked, 8 refused asks
// noted for 3 s, a grant standing for 2 ms of checking and a check taking
// one before it runs. Addresses whose name
// starts with "k" are known.
constexpr VerificationBudget::Limits kSmall = {2, 2, 2, 4, 3, 4, 3, 4, 3, 2, 2, 3, 1000, 2, 8, 3000, 2, 1};

bool IsKnown(const std::string& address) { return address[0] == 'k'; }

// One input at a time on a clock of the test's own; inputs that start with
// "?" are malformed, the check confirms those that start with "good" and
// hands back their text.
struct Step {
  int64_t advanceMs;
  const char* address;
  const char* bytes;
  Verdict verdict;
  bool ran;  // whether the costly check ran for this step
  const char* party = "";
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  double newAddressTokens = kSmall.newAddressTokens;
};

const Case kCases[] = {
    {"an outcome is remembered for identical bytes, a refusal too",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "a", "good 1", Verdict::kConfirmed, false},
      {0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 1", Verdict::kRefused, false},
      {0, "b", "good 1", Verdict::kConfirmed, false}}},
    {"malformed input costs nothing",
     {{0, "a", "?1", Verdict::kMalformed, false},
      {0, "a", "?2", Verdict::kMalformed, false},
      {0, "a", "?3", Verdict::kMalformed, false},
      {0, "a", "good 1", Verdict::kConfirmed, true}}},
    {"an address beyond its share is refused while another is not",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kRefused, true},
      {0, "a", "good 3", Verdict::kOverBudget, false},
      {0, "b", "good 3", Verdict::kConfirmed, true}}},
    {"all addresses together stop at their class's share",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kOverBudget, false},
      {0, "d", "bad 1", Verdict::kRefused, false}}},
    {"the buckets fill again with time",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kRefused, true},
      {0, "a", "bad 3", Verdict::kOverBudget, false},
      {499, "a", "bad 4", Verdict::kOverBudget, false},
      {1, "a", "bad 5", Verdict::kRefused, true},
      {0, "a", "bad 6", Verdict::kOverBudget, false},
      {5000, "a", "bad 7", Verdict::kRefused, true},
      {0, "a", "bad 8", Verdict::kRefused, true},
      {0, "a", "bad 9", Verdict::kOverBudget, false}}},
    {"an outcome expires",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {999, "a", "good 1", Verdict::kConfirmed, false},
      {1, "a", "good 1", Verdict::kConfirmed, true}}},
    {"the least recently used outcome makes room",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "b", "good 2", Verdict::kConfirmed, true},
      {0, "c", "good 3", Verdict::kConfirmed, true},
      {0, "c", "good 1", Verdict::kConfirmed, false},
      {500, "c", "good 4", Verdict::kConfirmed, true},
      {0, "a", "good 1", Verdict::kConfirmed, false},
      {0, "a", "good 2", Verdict::kConfirmed, true}}},
    {"the agent's own input is always granted",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "", "good 4", Verdict::kConfirmed, true},
      {0, "", "bad 5", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kConfirmed, false}}},
    {"more addresses than are tracked still share the total",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "a", "bad 4", Verdict::kOverBudget, false},
      {0, "e", "bad 5", Verdict::kOverBudget, false},
      {0, "f", "bad 6", Verdict::kOverBudget, false},
      {0, "g", "bad 7", Verdict::kOverBudget, false}}},
    {"strangers cannot use up the share of the known addresses",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "d", "good 4", Verdict::kOverBudget, false},
      {0, "k1", "good 5", Verdict::kConfirmed, true},
      {0, "k2", "bad 5", Verdict::kRefused, true},
      {0, "k2", "bad 6", Verdict::kRefused, true},
      {0, "k3", "bad 7", Verdict::kOverBudget, false},
      {0, "e", "bad 8", Verdict::kOverBudget, false}}},
    {"claims of a known address cannot use up the checks of the party that vouches",
     {{0, "k", "bad 1", Verdict::kRefused, true},
      {0, "k", "bad 2", Verdict::kRefused, true},
      {0, "k", "bad 3", Verdict::kOverBudget, false},
      {0, "k2", "bad 4", Verdict::kRefused, true},
      {0, "k2", "bad 5", Verdict::kOverBudget, false},
      {0, "k", "good 6", Verdict::kConfirmed, true, "bob"},
      {0, "k", "good 7", Verdict::kConfirmed, true, "bob"},
      {0, "k", "good 8", Verdict::kOverBudget, false, "bob"},
      {0, "k", "good 9", Verdict::kConfirmed, true, "service"},
      {0, "x", "bad 10", Verdict::kOverBudget, false, "carol"}}},
    {"a new address starts with what its caller names, a known one full",
     {{0, "a", "good 1", Verdict::kConfirmed, true},
      {0, "a", "good 2", Verdict::kOverBudget, false},
      {499, "a", "good 3", Verdict::kOverBudget, false},
      {1, "a", "good 4", Verdict::kConfirmed, true},
      {0, "k", "good 5", Verdict::kConfirmed, true},
      {0, "k", "good 6", Verdict::kConfirmed, true},
      {0, "k", "good 7", Verdict::kOverBudget, false}},
     1},
    {"addresses that come and go get one check each, from the strangers' share",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "a", "bad 2", Verdict::kOverBudget, false},
      {0, "b", "bad 3", Verdict::kRefused, true},
      {0, "c", "bad 4", Verdict::kRefused, true},
      {0, "d", "bad 5", Verdict::kOverBudget, false},
      {100, "e", "bad 6", Verdict::kOverBudget, false},
      {150, "f", "bad 7", Verdict::kRefused, true},
      {0, "a", "bad 8", Verdict::kOverBudget, false},
      {0, "k", "good 1", Verdict::kConfirmed, true}},
     1},
    {"bytes turned away and asked again draw on the resent share, new bytes never",
     {{0, "a", "bad 1", Verdict::kRefused, true},
      {0, "b", "bad 2", Verdict::kRefused, true},
      {0, "c", "bad 3", Verdict::kRefused, true},
      {0, "p", "good hello", Verdict::kOverBudget, false},
      {0, "x", "junk 1", Verdict::kOverBudget, false},
      {0, "y", "junk 2", Verdict::kOverBudget, false},
      {10, "p", "good hello", Verdict::kConfirmed, true},
      {0, "p", "good hello", Verdict::kConfirmed, false},
      {0, "z", "junk 3", Verdict::kOverBudget, false},
      {0, "x", "junk 1", Verdict::kRefused, true},
      {0, "y", "junk 2", Verdict::kOverBudget, false},
      {0, "y", "junk 2", Verdict::kOverBudget, false},
      {500, "y", "junk 2", Verdict::kRefused, true}}},
};

TEST(VerificationBudget, RemembersOutcomesAndGrantsChecksPerRequesterAndInAll) {
  for (const Case& c : kCases) {
    int64_t now = 0;
    VerificationBudget::Limits limits = kSmall;
    limits.newAddressTokens = c.newAddressTokens;
    VerificationBudget budget([&now] { return now; }, limits);
    budget.SetKnownSources(IsKnown);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      now += step.advanceMs;
      bool ran = false;
      std::string outcome;
      const Verdict verdict = budget.Check(
          Requester{step.address, step.party}, "keys", step.bytes, outcome, [&] { return step.bytes[0] != '?'; },
          [&](std::string& checked) {
            ran = true;
            checked = step.bytes;
            return checked.compare(0, 4, "good") == 0;
          });
      EXPECT_EQ(verdict, step.verdict) << c.name << ", step " << i;
      EXPECT_EQ(ran, step.ran) << c.name << ", step " << i;
      EXPECT_EQ(outcome, verdict == Verdict::kConfirmed ? step.bytes : "") << c.name << ", step " << i;
    }
  }
}

TEST(VerificationBudget, GrantsSpendTheSameBucketsAsChecks) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  const auto wellFormed = [] { return true; };
  const auto check = [](std::string& checked) {
    checked = "good";
    return true;
  };
  const Requester a = Requester::Claiming("a");
  std::string outcome;
  EXPECT_EQ(budget.Check(a, "keys", "good", outcome, wellFormed, check), Verdict::kConfirmed);
  EXPECT_TRUE(budget.Grant(a, "seal 1"));
  EXPECT_FALSE(budget.Grant(a, "seal 2"));
  EXPECT_EQ(budget.Check(a, "keys", "good", outcome, wellFormed, check), Verdict::kConfirmed) << "remembered";
  EXPECT_EQ(budget.Check(a, "keys", "other", outcome, wellFormed, check), Verdict::kOverBudget);
  EXPECT_FALSE(budget.Grant(Requester::Claiming("b"), "seal 3", 3)) << "more than an address's share at once";
  EXPECT_TRUE(budget.Grant(Requester::Claiming("b"), "seal 4"));
  EXPECT_FALSE(budget.Grant(Requester::Claiming("c"), "seal 5")) << "the strangers' share is spent";
  EXPECT_TRUE(budget.Grant(Requester::Claiming("c"), "seal 5")) << "asked again";
  EXPECT_TRUE(budget.Grant(Requester::Claiming(VerificationBudget::kOwnInput), "own", 2));
  EXPECT_EQ(budget.Granted(), 6u);
}

// Checks that run long (a slow build, a loaded machine) cost their time:
// with kSmall a stranger's class holds 3 grants and earns 4 a second, and a
// grant stands for 2 ms.
TEST(VerificationBudget, AChecksRunTimeIsChargedToTheShareThatPaid) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  budget.SetKnownSources(IsKnown);
  int64_t checkMs = 6;  // three grants' time
  const auto wellFormed = [] { return true; };
  const auto timedRefusal = [&](std::string&) {
    now += checkMs;
    return false;
  };
  std::string outcome;
  EXPECT_EQ(budget.Check(Requester::Claiming("a"), "keys", "bad 1", outcome, wellFormed, timedRefusal),
            Verdict::kRefused);
  EXPECT_EQ(budget.Check(Requester::Claiming("b"), "keys", "bad 2", outcome, wellFormed, timedRefusal),
            Verdict::kOverBudget)
      << "the first check took the strangers' three grants";
  EXPECT_TRUE(budget.Grant(Requester::Claiming("k"), "seal k")) << "the known addresses pay from their own share";
  now += 750;  // three grants earned back
  EXPECT_EQ(budget.Check(Requester::Claiming("b"), "keys", "bad 3", outcome, wellFormed, timedRefusal),
            Verdict::kRefused);

  checkMs = 60'000;  // the machine stalled during the check
  now += 1000;
  EXPECT_EQ(budget.Check(Requester::Claiming("c"), "keys", "bad 4", outcome, wellFormed, timedRefusal),
            Verdict::kRefused);
  now += 500;
  EXPECT_FALSE(budget.Grant(Requester::Claiming("d"), "seal d 1")) << "in debt";
  now += 1000;
  EXPECT_TRUE(budget.Grant(Requester::Claiming("d"), "seal d 2")) << "the debt stays within one burst";
}

TEST(VerificationBudget, ARequesterOverItsShareCostsNotEvenALookAtTheForm) {
  int64_t now = 0;
  VerificationBudget budget([&now] { return now; }, kSmall);
  int looks = 0;
  const auto look = [&looks] {
    ++looks;
    return true;
  };
  const auto refuse = [](std::string&) { return false; };
  std::string outcome;
  for (int i = 0; i < 10; ++i)
    budget.Check(Requester::Claiming("a"), "keys", "bad " + std::to_string(i), outcome, look, refuse);
  EXPECT_EQ(looks, 2);
}

TEST(VerificationBudget, DropsAreCountedPerBurstAndPerClaimedKnownAddress) {
  int64_t now = 100'000;
  VerificationBudget budget([&now] { return now; }, kSmall);
  budget.SetKnownSources(IsKnown);
  EXPECT_TRUE(budget.CountDrop("a"));
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(budget.CountDrop(i % 2 == 0 ? "a" : "b"));
  EXPECT_TRUE(budget.CountDrop("k1")) << "a flood claiming a known address is told apart";
  EXPECT_TRUE(budget.CountDrop("k2"));
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(budget.CountDrop("k1"));
  now += DropBurst::kQuietSeconds * 1000;
  EXPECT_TRUE(budget.CountDrop("a"));
  EXPECT_EQ(budget.DropsInBurstBefore("a"), 51u);
  EXPECT_TRUE(budget.CountDrop("k1"));
  EXPECT_EQ(budget.DropsInBurstBefore("k1"), 10u);
}

// The levers a forger who spoofs any address and reads every clear header
// can pull, on the default limits and a clock that the flood drives: each
// millisecond the forged inputs of that millisecond come, then the genuine
// sender's if one is due. Every forged input is bytes never sent before.
class Levers : public ::testing::Test {
 protected:
  static constexpr const char* kPeer = "10.0.0.7";     // a bound peer's address
  static constexpr const char* kService = "10.0.0.2";  // the web service's host

  // Runs `seconds` of a flood of `perSecond` forged checks, each from the
  // requester that `forged` makes of its index, and the genuine inputs at
  // their times; the time at which each genuine input first went through
  // (-1 when never).
  struct Genuine {
    int64_t atMs;
    Requester requester;
    std::string bytes;
    bool afford;  // an envelope (not remembered) rather than a check
    int64_t grantedAtMs = -1;
  };
  // Each run starts with a budget of its own.
  void Run(int seconds, int perSecond, const std::function<Requester(int)>& forged, std::vector<Genuine>& genuine) {
    const int64_t start = now_;
    budget_ = VerificationBudget([this] { return now_; });
    budget_.SetKnownSources([](const std::string& a) { return a == kPeer || a == kService; });
    int sent = 0;
    for (int64_t ms = 1; ms <= seconds * 1000; ++ms) {
      now_ = start + ms;
      for (; sent < perSecond * ms / 1000; ++sent) Ask(forged(sent), "forged " + std::to_string(sent), false);
      for (Genuine& input : genuine)
        if (input.atMs == ms && Ask(input.requester, input.bytes, input.afford)) input.grantedAtMs = ms;
    }
  }
  // The first time any copy of `bytes` went through, after the first copy.
  static int64_t Waited(const std::vector<Genuine>& inputs, const std::string& bytes) {
    int64_t first = -1;
    int64_t granted = -1;
    for (const Genuine& input : inputs) {
      if (input.bytes != bytes) continue;
      if (first < 0) first = input.atMs;
      if (input.grantedAtMs >= 0 && granted < 0) granted = input.grantedAtMs;
    }
    return granted < 0 ? -1 : granted - first;
  }

 private:
  bool Ask(const Requester& requester, const std::string& bytes, bool afford) {
    if (afford) return budget_.Afford(requester, bytes, 2, [] { return true; }) == Verdict::kConfirmed;
    std::string outcome;
    return budget_.Check(requester, "keys", bytes, outcome, [] { return true; },
                         [&bytes](std::string& checked) {
                           checked = bytes;
                           return bytes.compare(0, 7, "genuine") == 0;
                         }) == Verdict::kConfirmed;
  }

 protected:
  int64_t now_ = 1'000'000;
  VerificationBudget budget_{[this] { return now_; }};
};

// Bogus certificate requests claiming a bound peer's address; two seconds in,
// the peer calls: its certificate request (vouched: it is the certificate
// the peer is bound with), the seal it asks for, and its invitation, twice
// 60 ms apart (nothing vouches for an envelope).
TEST_F(Levers, AFloodClaimingABoundPeersAddressLeavesItsCallsGoing) {
  for (int perSecond : {100, 1000}) {
    SCOPED_TRACE(perSecond);
    const Requester peer = Requester::VouchedFor("bob", kPeer);
    std::vector<Genuine> call = {{2000, peer, "genuine certificate of bob", false},
                                 {2001, peer, "genuine seal for bob", true},
                                 {2100, Requester::Claiming(kPeer), "genuine invitation", true},
                                 {2160, Requester::Claiming(kPeer), "genuine invitation", true}};
    Run(4, perSecond, [](int) { return Requester::Claiming(kPeer); }, call);
    EXPECT_EQ(Waited(call, "genuine certificate of bob"), 0);
    EXPECT_EQ(Waited(call, "genuine seal for bob"), 0);
    const int64_t invitation = Waited(call, "genuine invitation");
    EXPECT_GE(invitation, 0);
    EXPECT_LE(invitation, 60) << "its second copy at the latest";
  }
}

// The same flood while the peer, logged in anew, is no longer bound: its
// certificate request vouches for nobody. At 100 a second the flood's quick
// checks leave the address room for the first copy; at 1,000 the copy to
// the next receiver, 80 ms later, is the second copy.
TEST_F(Levers, AFloodClaimingAReturningPeersAddressLeavesItsFirstContactChecked) {
  for (int perSecond : {100, 1000}) {
    SCOPED_TRACE(perSecond);
    const Requester peer = Requester::Claiming(kPeer);
    std::vector<Genuine> contact = {{2000, peer, "genuine certificate of bob", false},
                                    {2080, peer, "genuine certificate of bob", false}};
    Run(3, perSecond, [](int) { return Requester::Claiming(kPeer); }, contact);
    EXPECT_EQ(Waited(contact, "genuine certificate of bob"), perSecond == 100 ? 0 : 80);
  }
}

// Bogus record commands claiming the service host's address; the service's
// genuine command for this user (vouched: this user's name and traffic key)
// comes once a second. Then a forger that holds the traffic key too.
TEST_F(Levers, AFloodClaimingTheServicesAddressLeavesItsCommandsActing) {
  for (int perSecond : {100, 1000}) {
    for (bool forgerVouches : {false, true}) {
      SCOPED_TRACE(std::to_string(perSecond) + (forgerVouches ? " vouched" : ""));
      const Requester service = Requester::VouchedFor("user b", kService);
      std::vector<Genuine> commands;
      for (int64_t at = 2000; at < 6000; at += 1000) commands.push_back({at, service, "genuine command", false});
      Run(6, perSecond, [&](int) { return forgerVouches ? service : Requester::Claiming(kService); }, commands);
      const int64_t waited = Waited(commands, "genuine command");
      EXPECT_GE(waited, 0);
      EXPECT_LE(waited, forgerVouches ? 1000 : 0) << "its second copy at the latest";
    }
  }
}

// Bogus certificate requests from a wide range of addresses, each new; two
// seconds in, a new peer's first contact: its certificate request to each of
// three receivers 80 ms apart, and again 2 s later.
TEST_F(Levers, AFloodFromFreshAddressesLeavesANewPeersFirstContactChecked) {
  for (int perSecond : {50, 1000, 20000}) {
    SCOPED_TRACE(perSecond);
    const Requester newcomer = Requester::Claiming("192.168.7.7");
    std::vector<Genuine> contact;
    for (int64_t at : {2000, 2080, 2160, 4000, 4080, 4160})
      contact.push_back({at, newcomer, "genuine certificate of dave", false});
    Run(5, perSecond, [](int i) { return Requester::Claiming("10." + std::to_string(i % 3'670'000)); }, contact);
    const int64_t waited = Waited(contact, "genuine certificate of dave");
    EXPECT_GE(waited, 0);
    EXPECT_LE(waited, 3000);
  }
}

// A host that floods from its own address gets its own address's rate; peers
// that ask once in a while from theirs are granted at once.
TEST_F(Levers, OneAddressFloodingLeavesTheStrangersShareToOthers) {
  std::vector<Genuine> peers;
  for (int second = 1; second <= 5; ++second)
    peers.push_back({second * 1000 + 500, Requester::Claiming("peer " + std::to_string(second)),
                     "genuine " + std::to_string(second), false});
  Run(6, 20000, [](int) { return Requester::Claiming("10.9.9.9"); }, peers);
  for (const Genuine& peer : peers) EXPECT_EQ(peer.grantedAtMs, peer.atMs) << peer.bytes;
}

}  // namespace
