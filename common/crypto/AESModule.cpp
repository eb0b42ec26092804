#include "common/crypto/AESModule.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

// Counter blocks are enciphered in batches so that the cipher can pipeline;
// the batch lives on the stack.
constexpr size_t kBatchBlocks = 32;

EVP_CIPHER_CTX* NewBlockCipher(const uint8_t* key, bool encrypt) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return nullptr;
  if (EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
    EVP_CIPHER_CTX_free(context);
    return nullptr;
  }
  return context;
}

bool RunBlocks(EVP_CIPHER_CTX* context, const uint8_t* input, size_t length, uint8_t* output) {
  int written = 0;
  return EVP_CipherUpdate(context, output, &written, input, static_cast<int>(length)) == 1 &&
         static_cast<size_t>(written) == length;
}

void WriteLittleEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

AESModule::~AESModule() { Disable(); }

void AESModule::Disable() {
  EVP_CIPHER_CTX_free(encryptSchedule_);
  EVP_CIPHER_CTX_free(decryptSchedule_);
  encryptSchedule_ = nullptr;
  decryptSchedule_ = nullptr;
  OPENSSL_cleanse(keyCopy_.data(), keyCopy_.size());
  keyLength_ = 0;
}

bool AESModule::Init(const uint8_t* key, int keyLength) {
  Disable();
  counter_.fill(0);
  if (key == nullptr || keyLength != kKeyLength) return false;
  std::memcpy(keyCopy_.data(), key, kKeyLength);
  encryptSchedule_ = NewBlockCipher(keyCopy_.data(), true);
  decryptSchedule_ = NewBlockCipher(keyCopy_.data(), false);
  if (encryptSchedule_ == nullptr || decryptSchedule_ == nullptr) {
    Disable();
    return false;
  }
  keyLength_ = kKeyLength;
  return true;
}

void AESModule::SetIV(const uint8_t* iv16) { std::memcpy(chainingValue_.data(), iv16, kBlockSize); }

void AESModule::SetNonce(const uint8_t* iv16) {
  counter_.fill(0);
  std::memcpy(counter_.data() + 8, iv16, 8);
}

void AESModule::ctr32_increment(SessionCounterBlock& counter) {
  for (int i = 0; i < 4; ++i) {
    if (++counter[i] != 0) return;
  }
}

bool AESModule::EncryptBlocks(const uint8_t* input, size_t length, uint8_t* output) {
  return RunBlocks(encryptSchedule_, input, length, output);
}

bool AESModule::CryptCTR(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output) {
  return CryptCTRFrom(0, input, messageNumber, length, output);
}

bool AESModule::CryptCTRFrom(size_t offset, const uint8_t* input, uint32_t messageNumber, size_t length,
                             uint8_t* output) {
  if (!IsReady() || length == 0 || input == nullptr || output == nullptr) return false;
  if (offset / kBlockSize > UINT32_MAX) return false;
  WriteLittleEndian32(counter_.data(), static_cast<uint32_t>(offset / kBlockSize));
  WriteLittleEndian32(counter_.data() + 4, messageNumber);
  uint8_t counters[kBatchBlocks * kBlockSize];
  uint8_t keystream[kBatchBlocks * kBlockSize];
  // Bytes of the first block that lie before the offset.
  size_t skipped = offset % kBlockSize;
  for (size_t done = 0; done < length;) {
    const size_t bytes = std::min(length - done, sizeof keystream - skipped);
    const size_t blocks = (skipped + bytes + kBlockSize - 1) / kBlockSize;
    for (size_t b = 0; b < blocks; ++b) {
      std::memcpy(counters + b * kBlockSize, counter_.data(), kBlockSize);
      ctr32_increment(counter_);
    }
    if (!EncryptBlocks(counters, blocks * kBlockSize, keystream)) return false;
    for (size_t i = 0; i < bytes; ++i) output[done + i] = input[done + i] ^ keystream[skipped + i];
    done += bytes;
    skipped = 0;
  }
  OPENSSL_cleanse(keystream, sizeof keystream);
  return true;
}

bool AESModule::EncryptCBC(const uint8_t* input, size_t length, uint8_t* output) {
  if (!IsReady() || length % kBlockSize != 0) return false;
  for (size_t at = 0; at < length; at += kBlockSize) {
    for (size_t i = 0; i < kBlockSize; ++i) chainingValue_[i] ^= input[at + i];
    if (!EncryptBlocks(chainingValue_.data(), kBlockSize, chainingValue_.data())) return false;
    std::memcpy(output + at, chainingValue_.data(), kBlockSize);
  }
  return true;
}

bool AESModule::DecryptCBC(const uint8_t* input, size_t length, uint8_t* output) {
  if (!IsReady() || length % kBlockSize != 0) return false;
  uint8_t plain[kBlockSize];
  for (size_t at = 0; at < length; at += kBlockSize) {
    uint8_t cipherBlock[kBlockSize];
    std::memcpy(cipherBlock, input + at, kBlockSize);  // input and output may overlap
    if (!RunBlocks(decryptSchedule_, cipherBlock, kBlockSize, plain)) return false;
    for (size_t i = 0; i < kBlockSize; ++i) output[at + i] = plain[i] ^ chainingValue_[i];
    std::memcpy(chainingValue_.data(), cipherBlock, kBlockSize);
  }
  OPENSSL_cleanse(plain, sizeof plain);
  return true;
}

size_t AESModule::PaddingLength(size_t n) { return n % kBlockSize == 0 ? 0 : kBlockSize - n % kBlockSize; }

MallocBytes AESModule::ZeroPad(const uint8_t* data, size_t& length) {
  const size_t padding = PaddingLength(length);
  if (padding == 0) return nullptr;
  MallocBytes padded(static_cast<uint8_t*>(std::calloc(length + padding, 1)));
  if (!padded) return nullptr;
  if (length > 0) std::memcpy(padded.get(), data, length);
  length += padding;
  return padded;
}
