#include "common/crypto/CryptoMsgModule.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "common/base/Base64.h"
#include "common/base/Settings.h"
#include "common/crypto/AESModule.h"
#include "common/crypto/Cryptographer.h"
#include "common/crypto/Sha1Digest.h"

namespace {

enum class BodyCipher { kNone, kCounter, kPaddedCbc };

struct Suite {
  int keyLength;
  BodyCipher cipher;
};

Suite SuiteOf(const std::string& name) {
  if (name == "AES-CTR-128") return {16, BodyCipher::kCounter};
  if (name == "AES-CTR-256") return {32, BodyCipher::kCounter};
  if (name == settings::WebSuiteId()) return {16, BodyCipher::kPaddedCbc};
  if (name == settings::WideWebSuiteId()) return {32, BodyCipher::kPaddedCbc};
  return {0, BodyCipher::kNone};
}

size_t RoundUpToBlock(size_t length) { return length + AESModule::PaddingLength(length); }

// Bytes that held a key or a plaintext: zeroed before they are freed.
class SecretBytes {
 public:
  explicit SecretBytes(size_t size) : bytes_(size, 0) {}
  ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

bool NewCipher(AESModule& aes, const uint8_t* iv, const uint8_t* key, int keyLength) {
  if (!aes.Init(key, keyLength)) return false;
  aes.SetIV(iv);
  return true;
}

std::string Base64Text(const uint8_t* bytes, size_t length) {
  std::string text;
  Base64EncodeToString(bytes, static_cast<int>(length), text);
  return text;
}

// RSA-decrypts one Base64 part into exactly `expected` bytes.
bool OpenPart(const RSAModule& own, const std::string& text, SecretBytes& out, size_t expected) {
  int decodedLength = 0;
  if (!RSAModule::GetDecodedDatafromBase64(text, decodedLength) || decodedLength == 0) return false;
  SecretBytes plain(static_cast<size_t>(decodedLength));
  int length = 0;
  if (!RSAModule::RSA_private_decrypt(own, text, plain.data(), decodedLength, length) ||
      static_cast<size_t>(length) != expected) {
    return false;
  }
  std::memcpy(out.data(), plain.data(), expected);
  return true;
}

}  // namespace

int CryptoMsgModule::KeyLengthOfSuite(const std::string& suite) { return SuiteOf(suite).keyLength; }

bool CryptoMsgModule::CryptCTR(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input,
                               size_t length, uint8_t* output) {
  AESModule aes;
  if (!aes.Init(key, keyLength)) return false;
  aes.SetNonce(iv);
  return aes.CryptCTR(input, 0, length, output);
}

bool CryptoMsgModule::EncryptPadded(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input,
                                    size_t& length, uint8_t* output) {
  AESModule aes;
  if (input == nullptr || !NewCipher(aes, iv, key, keyLength)) return false;
  size_t paddedLength = length;
  MallocBytes padded = AESModule::ZeroPad(input, paddedLength);
  if (paddedLength != length && !padded) return false;
  if (!aes.EncryptCBC(padded ? padded.get() : input, paddedLength, output)) return false;
  length = paddedLength;
  return true;
}

bool CryptoMsgModule::DecryptPadded(const uint8_t* iv, const uint8_t* key, int keyLength, const uint8_t* input,
                                    size_t length, uint8_t* output) {
  AESModule aes;
  if (input == nullptr || length == 0 || !NewCipher(aes, iv, key, keyLength)) return false;
  SecretBytes work(RoundUpToBlock(length));
  std::memcpy(work.data(), input, length);
  if (!aes.DecryptCBC(work.data(), work.size(), work.data())) return false;
  std::memcpy(output, work.data(), length);
  return true;
}

bool CryptoMsgModule::CryptBySuite(bool encrypt, const std::string& suite, const uint8_t* iv, const uint8_t* key,
                                   int keyLength, const uint8_t* input, size_t& length, uint8_t* output) {
  switch (SuiteOf(suite).cipher) {
    case BodyCipher::kCounter:
      return CryptCTR(iv, key, keyLength, input, length, output);
    case BodyCipher::kPaddedCbc:
      return encrypt ? EncryptPadded(iv, key, keyLength, input, length, output)
                     : DecryptPadded(iv, key, keyLength, input, length, output);
    case BodyCipher::kNone:
      break;
  }
  return false;
}

std::string CryptoMsgModule::ComputeCheckDigest(const std::string& suite, const std::string& ivText,
                                                const uint8_t* key, int keyLength,
                                                const std::string& keyAndBodyText) {
  if (KeyLengthOfSuite(suite) == 0) return std::string();
  const std::string material = Base64Text(key, static_cast<size_t>(keyLength)) + suite + ivText + keyAndBodyText;
  std::string inner;
  std::string outer;
  if (!ComputeSHA1DigestBase64(material.data(), material.size(), inner) ||
      !ComputeSHA1DigestBase64(inner.data(), inner.size(), outer)) {
    return std::string();
  }
  return outer;
}

bool CryptoMsgModule::EncryptEnvelope(const std::string& recipientText, EnvelopeParts& record,
                                      const std::string& document, std::string& ivText, std::string& keyText,
                                      std::string& bodyText, std::string& digest) {
  const int keyLength = KeyLengthOfSuite(record.suite);
  if (keyLength == 0) return false;
  SecretBytes key(static_cast<size_t>(keyLength));
  uint8_t iv[AESModule::kBlockSize];
  if (!Cryptographer::GenerateRandBytes(key.data(), key.size()) ||
      !Cryptographer::GenerateRandBytes(iv, sizeof iv)) {
    return false;
  }
  record.KeyText = Base64Text(key.data(), key.size());
  record.IVText = Base64Text(iv, sizeof iv);
  std::string sealedKey;
  std::string sealedIv;
  if (!RSAModule::RSA_public_encrypt(recipientText, key.data(), keyLength, sealedKey) ||
      !RSAModule::RSA_public_encrypt(recipientText, iv, sizeof iv, sealedIv)) {
    return false;
  }
  size_t bodyLength = document.size() + 1;  // the document travels with its NUL
  std::vector<uint8_t> body(RoundUpToBlock(bodyLength));
  if (!CryptBySuite(true, record.suite, iv, key.data(), keyLength, reinterpret_cast<const uint8_t*>(document.c_str()),
                    bodyLength, body.data())) {
    return false;
  }
  keyText = sealedKey;
  ivText = sealedIv;
  bodyText = Base64Text(body.data(), bodyLength);
  digest = ComputeCheckDigest(record.suite, ivText, key.data(), keyLength, keyText + bodyText);
  return true;
}

bool CryptoMsgModule::DecryptEnvelope(const RSAModule& own, const EnvelopeParts& record, std::string& document) {
  const int keyLength = KeyLengthOfSuite(record.suite);
  if (keyLength == 0) return false;
  int bodyLength = 0;
  MallocBytes body = RSAModule::GetDecodedDatafromBase64(record.BodyText, bodyLength);
  if (!body || bodyLength == 0) return false;
  int sealedIvLength = 0;
  if (!RSAModule::GetDecodedDatafromBase64(record.IVText, sealedIvLength) ||
      sealedIvLength < static_cast<int>(AESModule::kBlockSize)) {
    return false;
  }
  SecretBytes key(static_cast<size_t>(keyLength));
  SecretBytes iv(AESModule::kBlockSize);
  if (!OpenPart(own, record.KeyText, key, key.size()) || !OpenPart(own, record.IVText, iv, iv.size())) return false;
  const std::string expected =
      ComputeCheckDigest(record.suite, record.IVText, key.data(), keyLength, record.KeyText + record.BodyText);
  if (expected.size() != record.digest.size() ||
      CRYPTO_memcmp(expected.data(), record.digest.data(), expected.size()) != 0) {
    return false;
  }
  SecretBytes plain(RoundUpToBlock(static_cast<size_t>(bodyLength)));
  size_t length = static_cast<size_t>(bodyLength);
  if (!CryptBySuite(false, record.suite, iv.data(), key.data(), keyLength, body.get(), length, plain.data())) {
    return false;
  }
  plain.data()[bodyLength - 1] = 0;
  document.assign(reinterpret_cast<const char*>(plain.data()));
  return true;
}
