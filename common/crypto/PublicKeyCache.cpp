#include "common/crypto/PublicKeyCache.h"

PublicKey PublicKeyCache::Shared(EVP_PKEY* key) const {
  if (EVP_PKEY_up_ref(key) != 1) return nullptr;
  return PublicKey(key);
}

EVP_PKEY* PublicKeyCache::Recall(const std::string& text) {
  const auto entry = keys_.find(text);
  if (entry == keys_.end()) return nullptr;
  leastRecentFirst_.splice(leastRecentFirst_.end(), leastRecentFirst_, entry->second.age);
  return entry->second.key.get();
}

void PublicKeyCache::Keep(const std::string& text, PublicKey key) {
  if (capacity_ == 0 || keys_.count(text) != 0) return;
  if (keys_.size() >= capacity_) {
    keys_.erase(leastRecentFirst_.front());
    leastRecentFirst_.pop_front();
  }
  const auto age = leastRecentFirst_.insert(leastRecentFirst_.end(), text);
  keys_.emplace(text, Kept{std::move(key), age});
}

size_t PublicKeyCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.size();
}
