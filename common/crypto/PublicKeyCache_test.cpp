#include "common/crypto/PublicKeyCache.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace {

// Stands for a key read from its text; "bad" texts do not read.
struct CountingReader {
  int* reads;
  EVP_PKEY* operator()(const std::string& text) const {
    ++*reads;
    return text.rfind("bad", 0) == 0 ? nullptr : EVP_PKEY_new();
  }
};

TEST(PublicKeyCache, ReadsEachGoodTextOnceAndSharesItsKey) {
  PublicKeyCache cache(4);
  int reads = 0;
  const PublicKey first = cache.Acquire("service", CountingReader{&reads});
  const PublicKey second = cache.Acquire("service", CountingReader{&reads});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(reads, 1);
}

TEST(PublicKeyCache, ReadsABadTextEveryTimeAndKeepsNothingOfIt) {
  PublicKeyCache cache(4);
  int reads = 0;
  EXPECT_FALSE(cache.Acquire("bad key", CountingReader{&reads}));
  EXPECT_FALSE(cache.Acquire("bad key", CountingReader{&reads}));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(PublicKeyCache, LetsTheLeastRecentlyUsedKeyGoAndKeepsItAliveForItsHolder) {
  PublicKeyCache cache(2);
  int reads = 0;
  const PublicKey held = cache.Acquire("a", CountingReader{&reads});
  cache.Acquire("b", CountingReader{&reads});
  cache.Acquire("a", CountingReader{&reads});  // "b" is now the oldest
  cache.Acquire("c", CountingReader{&reads});
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(reads, 3);
  cache.Acquire("a", CountingReader{&reads});
  EXPECT_EQ(reads, 3);
  cache.Acquire("b", CountingReader{&reads});
  EXPECT_EQ(reads, 4);
  // "a" leaves the cache; its holder's key stays whole (the sanitizer build
  // would report a freed one).
  cache.Acquire("d", CountingReader{&reads});
  cache.Acquire("e", CountingReader{&reads});
  EXPECT_EQ(EVP_PKEY_get_id(held.get()), EVP_PKEY_NONE);
}

}  // namespace
