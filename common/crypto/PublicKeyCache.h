#pragma once
// Public keys already read from their text, shared by every operation that
// names the same text.
//
// Reading a key from its text (Base64, then PEM through the library's
// decoders) costs several times the signature check it serves, and the same
// few texts come again and again: the service's keys for every command and
// certificate, a bound peer's key for each of its handshake steps. With the
// read kept, a check that a forger makes us run costs what the check costs.
// A text that does not read is not kept: bad texts cost a read each time, as
// before.
//
// Any thread.

#include <openssl/evp.h>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct PublicKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PublicKey = std::unique_ptr<EVP_PKEY, PublicKeyDeleter>;

class PublicKeyCache {
 public:
  explicit PublicKeyCache(size_t capacity) : capacity_(capacity) {}

  // The key of `text` (a reference of the caller's own), read with `read`
  // when it is not kept; null when it does not read.
  template <typename Read>
  PublicKey Acquire(const std::string& text, Read&& read);

  size_t Size() const;

 private:
  PublicKey Shared(EVP_PKEY* key) const;
  EVP_PKEY* Recall(const std::string& text);
  void Keep(const std::string& text, PublicKey key);

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::list<std::string> leastRecentFirst_;
  struct Kept {
    PublicKey key;
    std::list<std::string>::iterator age;
  };
  std::unordered_map<std::string, Kept> keys_;
};

template <typename Read>
PublicKey PublicKeyCache::Acquire(const std::string& text, Read&& read) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (EVP_PKEY* kept = Recall(text)) return Shared(kept);
  }
  // Read outside the lock: two threads reading one new text both read it,
  // and one of the reads is kept.
  PublicKey key(std::forward<Read>(read)(text));
  if (!key) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  PublicKey shared = Shared(key.get());
  Keep(text, std::move(key));
  return shared;
}
