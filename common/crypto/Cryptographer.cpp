#include "common/crypto/Cryptographer.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <climits>
#include <thread>

namespace Cryptographer {
namespace {

constexpr int kExtraAttempts = 100;
constexpr std::chrono::milliseconds kPauseBetweenAttempts{50};

bool FillFromOpenSsl(uint8_t* buffer, size_t length) {
  while (length > 0) {
    const int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    if (RAND_bytes(buffer, chunk) != 1) return false;
    buffer += chunk;
    length -= static_cast<size_t>(chunk);
  }
  return true;
}

}  // namespace

void Init() { OPENSSL_init_crypto(0, nullptr); }

bool FillWithRetries(const RandomSource& source, const std::function<void()>& pause, uint8_t* buffer,
                     size_t length) {
  if (buffer == nullptr) return false;
  if (source(buffer, length)) return true;
  for (int attempt = 0; attempt < kExtraAttempts; ++attempt) {
    pause();
    if (source(buffer, length)) return true;
  }
  return false;
}

bool GenerateRandBytes(uint8_t* buffer, size_t length) {
  return FillWithRetries(FillFromOpenSsl, [] { std::this_thread::sleep_for(kPauseBetweenAttempts); }, buffer,
                         length);
}

}  // namespace Cryptographer
