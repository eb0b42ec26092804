#include "agent/VerificationBudget.h"

#include <openssl/evp.h>

#include <algorithm>
#include <random>

namespace {

uint64_t RandomKey() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

}  // namespace

VerificationBudget::VerificationBudget(std::function<int64_t()> nowMilliseconds, const Limits& limits)
    : now_(std::move(nowMilliseconds)),
      limits_(limits),
      isKnown_([](const std::string&) { return false; }),
      strangers_{limits.strangersBurst, now_()},
      known_{limits.knownBurst, now_()},
      sources_(limits.trackedSources, RandomKey()),
      reserveAllowances_(limits.trackedSources, RandomKey()) {}

bool VerificationBudget::Grant(const std::string& source, int cost) {
  return Afford(source, cost, [] { return true; }) == Verdict::kConfirmed;
}

// The lower half of a class's share is a reserve that a sender draws on only
// with draws of its reserve allowance, a few, earned back slowly: a host that
// asks all the time soon has the upper half only, and a peer's first contact
// (a certificate, a seal, an invitation) still finds the reserve while one
// host floods from its own address. A share that holds anything grants a
// draw, which may leave it in debt: on a slow machine one check may cost
// more than the share holds.
bool VerificationBudget::DrawsOnReserve(const Draw& draw) { return draw.share.tokens < draw.shareBurst / 2; }

bool VerificationBudget::Fits(const Draw& draw, int cost, int64_t now) {
  draw.own.Refill(limits_.perSourcePerSecond, limits_.perSourceBurst, now);
  draw.share.Refill(draw.sharePerSecond, draw.shareBurst, now);
  draw.allowance.Refill(kReserveDrawsPerSecond, kReserveDraws, now);
  if (draw.own.tokens < cost || draw.share.tokens < 1) return false;
  return !DrawsOnReserve(draw) || draw.allowance.tokens >= cost;
}

void VerificationBudget::Spend(const Draw& draw, int cost) {
  if (DrawsOnReserve(draw)) draw.allowance.tokens -= cost;
  draw.own.tokens -= cost;
  draw.share.tokens -= cost;
}

// Time is charged to the sender's class only: a source's own bucket counts
// operations, so that a genuine peer's handshake on a slow machine still
// gets its few checks at once. The charge may leave the class's bucket below
// zero: the class then waits until the time the check took is earned back.
void VerificationBudget::ChargeRunTime(const std::string& source, int64_t elapsedMs) {
  const int64_t grantTime = std::max<int64_t>(1, limits_.grantMilliseconds);
  const int64_t took = std::max<int64_t>(1, (std::max<int64_t>(0, elapsedMs) + grantTime - 1) / grantTime);
  if (source == kOwnInput || took <= 1) return;
  const int64_t now = now_();
  const Draw draw = DrawOf(source, now);
  draw.share.Refill(draw.sharePerSecond, draw.shareBurst, now);
  // A stall of the whole machine is not the sender's doing: the debt stays
  // within one burst, earned back in a few seconds.
  draw.share.tokens = std::max(-draw.shareBurst, draw.share.tokens - static_cast<double>(took - 1));
}

VerificationBudget::Draw VerificationBudget::DrawOf(const std::string& source, int64_t now) {
  const bool known = isKnown_(source);
  Bucket& own = sources_.Find(source, known, known ? limits_.perSourceBurst : limits_.newStrangerTokens, now);
  Bucket& allowance = reserveAllowances_.Find(source, known, kReserveDraws, now);
  if (known) return {own, known_, allowance, limits_.knownPerSecond, limits_.knownBurst};
  return {own, strangers_, allowance, limits_.strangersPerSecond, limits_.strangersBurst};
}

bool VerificationBudget::CountDrop() { return drops_.Count(now_() / 1000); }

std::string VerificationBudget::DigestOf(const std::string& context, const std::string& bytes) {
  // The context's length goes in first, so that no cut between context and
  // bytes gives the digest of another pair.
  const uint64_t contextLength = context.size();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* hashing = EVP_MD_CTX_new();
  const bool done = hashing != nullptr && EVP_DigestInit_ex(hashing, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(hashing, &contextLength, sizeof contextLength) == 1 &&
                    EVP_DigestUpdate(hashing, context.data(), context.size()) == 1 &&
                    EVP_DigestUpdate(hashing, bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestFinal_ex(hashing, digest, &length) == 1;
  EVP_MD_CTX_free(hashing);
  // Without a digest the pair itself is the key: still exact.
  if (!done) return std::to_string(contextLength) + ':' + context + bytes;
  return std::string(reinterpret_cast<const char*>(digest), length);
}

const std::any* VerificationBudget::Recall(const std::string& digest) {
  const auto entry = outcomes_.find(digest);
  if (entry == outcomes_.end()) return nullptr;
  if (now_() >= entry->second.expiresAt) {
    leastRecentFirst_.erase(entry->second.age);
    outcomes_.erase(entry);
    return nullptr;
  }
  leastRecentFirst_.splice(leastRecentFirst_.end(), leastRecentFirst_, entry->second.age);
  return &entry->second.outcome;
}

void VerificationBudget::Remember(const std::string& digest, std::any outcome) {
  const auto known = outcomes_.find(digest);
  if (known != outcomes_.end()) {
    leastRecentFirst_.erase(known->second.age);
    outcomes_.erase(known);
  }
  while (!outcomes_.empty() && outcomes_.size() >= limits_.rememberedOutcomes) {
    outcomes_.erase(leastRecentFirst_.front());
    leastRecentFirst_.pop_front();
  }
  if (limits_.rememberedOutcomes == 0) return;
  const auto age = leastRecentFirst_.insert(leastRecentFirst_.end(), digest);
  outcomes_[digest] = Remembered{std::move(outcome), now_() + limits_.rememberMilliseconds, age};
}
