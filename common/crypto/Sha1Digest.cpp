#include "common/crypto/Sha1Digest.h"

#include <openssl/evp.h>

#include "common/base/Base64.h"

bool ComputeSHA1Digest(const void* data, size_t length, uint8_t* digest20) {
  if (digest20 == nullptr || (data == nullptr && length > 0)) return false;
  unsigned int written = 0;
  return EVP_Digest(length > 0 ? data : "", length, digest20, &written, EVP_sha1(), nullptr) == 1 &&
         written == kSha1Length;
}

bool ComputeSHA1DigestBase64(const void* data, size_t length, std::string& text) {
  uint8_t digest[kSha1Length];
  return ComputeSHA1Digest(data, length, digest) &&
         Base64EncodeToString(digest, static_cast<int>(kSha1Length), text);
}
