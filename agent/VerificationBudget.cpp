#include "agent/VerificationBudget.h"

#include <openssl/evp.h>

#include <algorithm>
#include <random>

namespace {

uint64_t RandomKey() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

// Vouched parties and addresses share one table; a party's key cannot be an
// address.
std::string PartyKey(const std::string& party) { return "=" + party; }

}  // namespace

VerificationBudget::VerificationBudget(std::function<int64_t()> nowMilliseconds, const Limits& limits)
    : now_(std::move(nowMilliseconds)),
      limits_(limits),
      isKnown_([](const std::string&) { return false; }),
      vouched_{{limits.vouchedBurst, now_()}, limits.vouchedPerSecond, limits.vouchedBurst},
      known_{{limits.knownBurst, now_()}, limits.knownPerSecond, limits.knownBurst},
      strangers_{{limits.strangersBurst, now_()}, limits.strangersPerSecond, limits.strangersBurst},
      resent_{{limits.resentBurst, now_()}, limits.resentPerSecond, limits.resentBurst},
      requesters_(limits.trackedRequesters, RandomKey()),
      turnedAway_(limits.notedAsks, RandomKey()) {}

bool VerificationBudget::Grant(const Requester& requester, const std::string& bytes, int cost) {
  return Afford(requester, bytes, cost, [] { return true; }) == Verdict::kConfirmed;
}

// A share that holds anything grants a draw, which may leave it in debt: on
// a slow machine one check may cost more than the share holds.
bool VerificationBudget::Fits(const Draw& draw, double cost, int64_t now) {
  draw.own.Refill(limits_.perRequesterPerSecond, limits_.perRequesterBurst, now);
  draw.share.bucket.Refill(draw.share.perSecond, draw.share.burst, now);
  return draw.own.tokens >= cost && draw.share.bucket.tokens >= std::min(cost, 1.0);
}

bool VerificationBudget::FitsResent(const std::string& ask, double cost, int64_t now) {
  resent_.bucket.Refill(resent_.perSecond, resent_.burst, now);
  // The note is used up only when the share holds the grant: a second copy
  // that finds it empty leaves the note for a third.
  return resent_.bucket.tokens >= cost && turnedAway_.TakeIfNoted(ask, now, limits_.resendWithinMilliseconds);
}

// The charge may leave the buckets below zero: they then wait until the
// time the check took is earned back.
void VerificationBudget::ChargeRunTime(const Payer& paid, int64_t elapsedMs) {
  const double grantTime = static_cast<double>(std::max<int64_t>(1, limits_.grantMilliseconds));
  const double beyond = static_cast<double>(std::max<int64_t>(0, elapsedMs)) / grantTime - limits_.checkGrants;
  if (paid.share == nullptr || beyond <= 0) return;
  const int64_t now = now_();
  // A stall of the whole machine is not the sender's doing: the debt stays
  // within one burst, earned back in a few seconds.
  paid.share->bucket.Refill(paid.share->perSecond, paid.share->burst, now);
  paid.share->bucket.tokens = std::max(-paid.share->burst, paid.share->bucket.tokens - beyond);
  if (paid.own == nullptr) return;
  paid.own->Refill(limits_.perRequesterPerSecond, limits_.perRequesterBurst, now);
  paid.own->tokens = std::max(-limits_.perRequesterBurst, paid.own->tokens - beyond);
}

VerificationBudget::Draw VerificationBudget::DrawOf(const Requester& requester, int64_t now) {
  if (!requester.party.empty())
    return {requesters_.Find(PartyKey(requester.party), true, limits_.perRequesterBurst, now), vouched_};
  const bool known = IsKnownAddress(requester.address);
  // A known address is no newcomer: it was bound, or it is the service's.
  Bucket& own = requesters_.Find(requester.address, known,
                                 known ? limits_.perRequesterBurst : limits_.newAddressTokens, now);
  return {own, known ? known_ : strangers_};
}

bool VerificationBudget::CountDrop(const std::string& address) {
  const int64_t second = now_() / 1000;
  if (!IsKnownAddress(address)) return drops_.Count(second);
  // Addresses that are no longer known leave before one more comes in, so
  // the map holds what the known set holds.
  for (auto entry = knownAddressDrops_.begin(); entry != knownAddressDrops_.end();)
    entry = IsKnownAddress(entry->first) ? std::next(entry) : knownAddressDrops_.erase(entry);
  return knownAddressDrops_[address].Count(second);
}

uint64_t VerificationBudget::DropsInBurstBefore(const std::string& address) const {
  const auto entry = knownAddressDrops_.find(address);
  return entry != knownAddressDrops_.end() ? entry->second.PreviousBurstSize() : drops_.PreviousBurstSize();
}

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
