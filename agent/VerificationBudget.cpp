#include "agent/VerificationBudget.h"

#include <openssl/evp.h>

#include <algorithm>

VerificationBudget::VerificationBudget(std::function<int64_t()> nowMilliseconds, const Limits& limits)
    : now_(std::move(nowMilliseconds)), limits_(limits), total_{limits.totalBurst, now_()} {}

bool VerificationBudget::Grant(const std::string& source) {
  if (!Affordable(source)) return false;
  if (source != kOwnInput) {
    const int64_t now = now_();
    Take(SourceBucket(source, now), limits_.perSourcePerSecond, limits_.perSourceBurst, now);
    Take(total_, limits_.totalPerSecond, limits_.totalBurst, now);
  }
  ++granted_;
  return true;
}

// Both buckets must hold a token before either gives one: a sender over its
// own share takes nothing from the others'.
bool VerificationBudget::Affordable(const std::string& source) {
  if (source == kOwnInput) return true;
  const int64_t now = now_();
  Bucket own = SourceBucket(source, now);
  Bucket total = total_;
  return Take(own, limits_.perSourcePerSecond, limits_.perSourceBurst, now) &&
         Take(total, limits_.totalPerSecond, limits_.totalBurst, now);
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

bool VerificationBudget::Take(Bucket& bucket, double perSecond, double burst, int64_t now) const {
  const double refill = static_cast<double>(std::max<int64_t>(0, now - bucket.filledAt)) * perSecond / 1000.0;
  bucket.tokens = std::min(burst, bucket.tokens + refill);
  bucket.filledAt = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

VerificationBudget::Bucket& VerificationBudget::SourceBucket(const std::string& source, int64_t now) {
  const auto known = sources_.find(source);
  if (known != sources_.end()) return known->second;
  if (sources_.size() >= limits_.trackedSources) {
    // A source whose bucket has filled up again is the same as a new one.
    const auto refilled = [&](const auto& entry) {
      const double refill =
          static_cast<double>(now - entry.second.filledAt) * limits_.perSourcePerSecond / 1000.0;
      return entry.second.tokens + refill >= limits_.perSourceBurst;
    };
    for (auto entry = sources_.begin(); entry != sources_.end();)
      entry = refilled(*entry) ? sources_.erase(entry) : std::next(entry);
    // Spoofed addresses beyond that start afresh; the total bucket still
    // bounds them all.
    if (sources_.size() >= limits_.trackedSources) sources_.clear();
  }
  return sources_.emplace(source, Bucket{limits_.perSourceBurst, now}).first->second;
}
