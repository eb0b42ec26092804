#pragma once
// One AES-128 key, used in counter mode (the per-session cipher of signalling
// and media) and in CBC mode with zero padding (envelope bodies).
//
// Counter mode uses this system's own counter block, which differs from the
// usual big-endian counter:
//   bytes 0-3   block index within the message, little-endian, 0 first
//   bytes 4-7   message number, little-endian
//   bytes 8-15  bytes 0-7 of the 16-byte initialisation vector (the nonce)
// The index restarts at 0 for every message, so every message number gives a
// keystream of its own and must never repeat under one key.
//
// One thread at a time. The key schedules are built once by Init; CryptCTR
// allocates nothing.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/base/MallocBytes.h"

using SessionCounterBlock = std::array<uint8_t, 16>;

class AESModule {
 public:
  static constexpr int kKeyLength = 16;
  static constexpr size_t kBlockSize = 16;

  AESModule() = default;
  ~AESModule();
  AESModule(const AESModule&) = delete;
  AESModule& operator=(const AESModule&) = delete;

  // Accepts only a non-null key of exactly 16 bytes; anything else leaves the
  // module disabled. Clears the counter block in every case. True when ready.
  bool Init(const uint8_t* key, int keyLength);
  bool IsReady() const { return keyLength_ == kKeyLength; }

  // The CBC chaining value.
  void SetIV(const uint8_t* iv16);
  // Clears the counter block and takes bytes 0-7 of the vector as the nonce.
  void SetNonce(const uint8_t* iv16);

  // Encrypts or decrypts (the same operation) `length` bytes; input and output
  // may be one buffer. False, with nothing written, when disabled or for a
  // length of 0.
  bool CryptCTR(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output);
  // The same for the part of a message that starts `offset` bytes into it:
  // each block's keystream depends on its place alone, so the end of a
  // message decrypts without its beginning.
  bool CryptCTRFrom(size_t offset, const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output);

  // CBC on whole blocks; false, with nothing written, when disabled or when the
  // length is not a multiple of 16. The chaining value continues from call to
  // call.
  bool EncryptCBC(const uint8_t* input, size_t length, uint8_t* output);
  bool DecryptCBC(const uint8_t* input, size_t length, uint8_t* output);

  // Adds one to bytes 0-3 (little-endian, wrapping to 0); bytes 4-15 stay.
  static void ctr32_increment(SessionCounterBlock& counter);
  // 16 - (n mod 16), or 0 for a multiple of 16.
  static size_t PaddingLength(size_t n);
  // A copy extended with zeros to the next multiple of 16, `length` updated;
  // null when the length already is a multiple of 16 (the caller then uses its
  // own buffer) or when memory runs out.
  static MallocBytes ZeroPad(const uint8_t* data, size_t& length);

 private:
  void Disable();
  // Encrypts whole blocks with the raw cipher (no chaining).
  bool EncryptBlocks(const uint8_t* input, size_t length, uint8_t* output);

  int keyLength_ = 0;
  EVP_CIPHER_CTX* encryptSchedule_ = nullptr;
  EVP_CIPHER_CTX* decryptSchedule_ = nullptr;
  std::array<uint8_t, kKeyLength> keyCopy_{};
  std::array<uint8_t, kBlockSize> chainingValue_{};
  SessionCounterBlock counter_{};
};
