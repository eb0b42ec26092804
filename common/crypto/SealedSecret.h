#pragma once
// The sealed secret: a 16-byte session secret sent from a sender S to a
// recipient R, signed by S and readable only by R.
//
//   M = secret || R's modulus (big-endian, full length) || R's exponent
//       (big-endian, minimal length)
//   G = S's PKCS#1 v1.5 signature over SHA-1(M)
//   P = secret || G, OAEP-encrypted to R in chunks of size(R) - 42 bytes
//
// Binding R's key into the signature keeps a secret sealed for one recipient
// from being re-sealed for another under S's name. Travels as Base64.

#include <cstdint>
#include <string>

#include "common/crypto/RSAModule.h"

inline constexpr int kSealedSecretLength = 16;

// Seals `secret` (16 bytes) for the recipient; with `generate` a fresh secret
// is first written into it. `out` receives the Base64 text.
bool Generate_Sign_Encrypt_128_bit_secret(const RSAModule& own, const std::string& recipientText, uint8_t* secret,
                                          std::string& out, bool generate);

// Opens a secret sealed for the own key by the holder of `senderText`; the
// 16 bytes reach `secret` only when the seal and the signature check.
bool Decrypt_VerifySignature_Retreive_128_bit_secret(const RSAModule& own, const std::string& senderText,
                                                     const std::string& sealedBase64, uint8_t* secret);
