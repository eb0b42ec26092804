#include "common/crypto/SealedSecret.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "common/base/Base64.h"
#include "common/crypto/Cryptographer.h"

namespace {

// The signed material M of the recipient's key.
bool BuildSignedMaterial(const uint8_t* secret, const RSAModule& recipient, std::vector<uint8_t>& material) {
  std::vector<uint8_t> modulus;
  std::vector<uint8_t> exponent;
  if (!recipient.PublicNumbers(modulus, exponent)) return false;
  material.assign(secret, secret + kSealedSecretLength);
  material.insert(material.end(), modulus.begin(), modulus.end());
  material.insert(material.end(), exponent.begin(), exponent.end());
  return true;
}

// Zeroes a buffer that held a secret before it is freed.
class WipedBytes {
 public:
  explicit WipedBytes(size_t size) : bytes_(size) {}
  ~WipedBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  uint8_t* data() { return bytes_.data(); }
  int size() const { return static_cast<int>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

bool Seal(const RSAModule& own, const RSAModule& recipient, const uint8_t* secret, std::string& out) {
  std::vector<uint8_t> material;
  if (!BuildSignedMaterial(secret, recipient, material)) return false;
  WipedBytes plain(kSealedSecretLength + static_cast<size_t>(own.Size()));
  std::memcpy(plain.data(), secret, kSealedSecretLength);
  size_t signatureLength = 0;
  if (own.Size() == 0 || !own.Sign(material.data(), material.size(), plain.data() + kSealedSecretLength,
                                   signatureLength) ||
      signatureLength != static_cast<size_t>(own.Size())) {
    OPENSSL_cleanse(material.data(), material.size());
    return false;
  }
  OPENSSL_cleanse(material.data(), material.size());
  std::vector<uint8_t> blocks;
  return recipient.EncryptInChunks(plain.data(), plain.size(), blocks) &&
         Base64EncodeToString(blocks.data(), static_cast<int>(blocks.size()), out);
}

bool Open(const RSAModule& own, const RSAModule& sender, const uint8_t* sealed, int sealedLength, uint8_t* secret) {
  const int expected = kSealedSecretLength + sender.Size();
  // Room for every block's largest plaintext, so that a longer seal is seen.
  WipedBytes plain(static_cast<size_t>(sealedLength));
  int plainLength = 0;
  if (!own.DecryptBlocks(sealed, sealedLength, plain.data(), plain.size(), plainLength) || plainLength != expected) {
    return false;
  }
  std::vector<uint8_t> material;
  bool opened = BuildSignedMaterial(plain.data(), own, material) &&
                sender.Verify(material.data(), material.size(), plain.data() + kSealedSecretLength,
                              static_cast<size_t>(sender.Size()));
  OPENSSL_cleanse(material.data(), material.size());
  if (opened) std::memcpy(secret, plain.data(), kSealedSecretLength);
  return opened;
}

}  // namespace

bool Generate_Sign_Encrypt_128_bit_secret(const RSAModule& own, const std::string& recipientText, uint8_t* secret,
                                          std::string& out, bool generate) {
  RSAModule recipient;
  if (secret == nullptr || !recipient.SetPEMPublicKey(recipientText)) return false;
  const bool sealed = (!generate || Cryptographer::GenerateRandBytes(secret, kSealedSecretLength)) &&
                      Seal(own, recipient, secret, out);
  if (!sealed) {
    ReportRSAError(own.LogPath(), "Generate_Sign_Encrypt_128_bit_secret",
                   " Generate_Sign_Encrypt_128_bit_secret !!FAILED!!!.");
  }
  return sealed;
}

bool Decrypt_VerifySignature_Retreive_128_bit_secret(const RSAModule& own, const std::string& senderText,
                                                     const std::string& sealedBase64, uint8_t* secret) {
  RSAModule sender;
  if (secret == nullptr || !sender.SetPEMPublicKey(senderText)) return false;
  int sealedLength = 0;
  MallocBytes sealed = RSAModule::GetDecodedDatafromBase64(sealedBase64, sealedLength);
  if (!sealed) return false;
  if (sealedLength == 0) {
    ReportRSAError(own.LogPath(), "RSAModule::GetDecodedDatafromBase64",
                   " RSAModule::GetDecodedDatafromBase64 !!FAILED!!!.:::out_len=0");
    return false;
  }
  const bool opened = Open(own, sender, sealed.get(), sealedLength, secret);
  if (!opened) {
    ReportRSAError(own.LogPath(), "Decrypt_VerifySignature_Retreive_128_bit_secret",
                   " Decrypt_VerifySignature_Retreive_128_bit_secret !!FAILED!!!.");
  }
  return opened;
}
