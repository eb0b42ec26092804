#pragma once
// Hybrid encryption of one document: a fresh symmetric key and vector per
// document, both RSA-encrypted to the recipient, the document (with its NUL)
// encrypted under them by the cipher that the suite names, and a check digest
// that binds the parts together:
//
//   digest = Base64(SHA-1(Base64(SHA-1(Base64(key) + suite + IV text + key text + body text))))
//
// Suites: "AES-CTR-128" (counter mode, message number 0, nonce from the
// vector), the web suite (CBC with zero padding), both with 16-byte keys;
// "AES-CTR-256" and the wide web suite name 32-byte keys, which the cipher
// refuses, so nothing is ever encrypted under them. Suites compare exactly.
//
// No state: every call works on its own buffers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/crypto/EnvelopeParts.h"
#include "common/crypto/RSAModule.h"

class CryptoMsgModule {
 public:
  CryptoMsgModule() = delete;

  // The key length in bytes; 0 for an unknown suite.
  static int KeyLengthOfSuite(const std::string& suite);

  static bool CryptCTR(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input, size_t length,
                       uint8_t* output);
  // CBC over the input zero-padded to a multiple of 16; `length` becomes the
  // padded length, which `output` must hold.
  static bool EncryptPadded(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input,
                            size_t& length, uint8_t* output);
  // CBC decryption; `output` receives as many bytes as the input had.
  static bool DecryptPadded(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input,
                            size_t length, uint8_t* output);
  static bool CryptBySuite(bool encrypt, const std::string& suite, const uint8_t* iv, const uint8_t* key,
                           int keyLength, const uint8_t* input, size_t& length, uint8_t* output);

  // Empty for an unknown suite.
  static std::string ComputeCheckDigest(const std::string& suite, const std::string& ivText, const uint8_t* key,
                                        int keyLength, const std::string& keyAndBodyText);

  // Encrypts `document` to the holder of `recipientText` under the record's
  // suite. The record keeps the Base64 of the plain key and vector (to read
  // the answer of a web request); the outputs receive the parts that travel.
  static bool EncryptEnvelope(const std::string& recipientText, EnvelopeParts& record, const std::string& document,
                              std::string& ivText, std::string& keyText, std::string& bodyText, std::string& digest);
  // Opens a received envelope with the own private key: the document up to its
  // first NUL, only when the key and vector have the suite's lengths and the
  // digest checks.
  static bool DecryptEnvelope(const RSAModule& own, const EnvelopeParts& record, std::string& document);
};
