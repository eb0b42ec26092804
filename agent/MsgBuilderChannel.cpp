// The session secret of the peer handshake: sealed for the peer by the side
// that answers AES128CHANNEL_REQUEST, opened by the side that asked.

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

#include "agent/MsgBuilder.h"
#include "agent/RecordDumps.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/crypto/CryptoMsgModule.h"
#include "common/crypto/SealedSecret.h"
#include "common/crypto/Sha1Digest.h"

namespace {

// A 1,024-bit seal is 256 bytes; shorter texts cannot hold one.
constexpr size_t kShortestSealText = 128;
constexpr uint32_t kLongestSeal = 7999;
constexpr int kSha1Length = 20;

// Holds a secret and wipes it when it goes.
struct SecretBytes {
  uint8_t bytes[kSealedSecretLength] = {};
  ~SecretBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Key := the secret, IV := bytes 0-15 of its SHA-1, both as Base64.
bool SetSessionTexts(const uint8_t* secret, RequestInfos& exchange) {
  uint8_t digest[kSha1Length];
  if (!ComputeSHA1Digest(secret, kSealedSecretLength, digest)) return false;
  const bool done = Base64EncodeToString(secret, kSealedSecretLength, exchange.KeyText) &&
                    Base64EncodeToString(digest, kSealedSecretLength, exchange.IVText);
  OPENSSL_cleanse(digest, sizeof digest);
  return done;
}

}  // namespace

bool MsgBuilder::CreateChannelRequestReply(const std::string& suite, const UserCertificate* certificate,
                                           RequestInfos* exchange, std::string& sealed, std::string& errorText,
                                           bool generate) const {
  if (certificate == nullptr || exchange == nullptr || CryptoMsgModule::KeyLengthOfSuite(suite) <= 0) return false;
  const int keyLength = CryptoMsgModule::KeyLengthOfSuite(exchange->suite);
  if (keyLength <= 0) {
    errorText += "...Key Len FAIL = " + std::to_string(keyLength);
    return false;
  }
  SecretBytes secret;
  bool haveSecret = generate;
  if (!generate) {
    int keptLength = 0;
    MallocBytes kept = RSAModule::GetDecodedDatafromBase64(exchange->KeyText, keptLength);
    haveSecret = kept && keptLength == kSealedSecretLength;
    if (haveSecret) std::memcpy(secret.bytes, kept.get(), kSealedSecretLength);
    if (kept) OPENSSL_cleanse(kept.get(), static_cast<size_t>(keptLength));
  }
  if (keyLength != kSealedSecretLength || !haveSecret) {
    errorText += "...INPUT BARRIER FAIL   ....";
    return false;
  }
  if (!Generate_Sign_Encrypt_128_bit_secret(rsa_, certificate->RSAKeyValueText, secret.bytes, sealed, generate)) {
    errorText += "...RSA-SIGN-ENCRYPT-128 FAIL  : ";
    DumpCertificate(*certificate, errorText);
    return false;
  }
  return SetSessionTexts(secret.bytes, *exchange);
}

bool MsgBuilder::ProcessChannelRequestReply(const UserCertificate& certificate, const uint8_t* payload,
                                            uint32_t length, RequestInfos& exchange, std::string& errorText) const {
  if (payload == nullptr || length < 1 || length > kLongestSeal ||
      CryptoMsgModule::KeyLengthOfSuite(exchange.suite) <= 0) {
    errorText += "\n -----ProcessChannelRequestReply--FAILED..  TRACE -1---- \n";
    return false;
  }
  std::string sealedText;
  SecretBytes secret;
  if (CryptoMsgModule::KeyLengthOfSuite(exchange.suite) != kSealedSecretLength ||
      !Base64EncodeToString(payload, static_cast<int>(length), sealedText) || sealedText.size() < kShortestSealText ||
      !Decrypt_VerifySignature_Retreive_128_bit_secret(rsa_, certificate.RSAKeyValueText, sealedText,
                                                        secret.bytes)) {
    errorText += "\n -ProcessChannelRequestReply---FAILED.  TRACE -//---- \n";
    return false;
  }
  return SetSessionTexts(secret.bytes, exchange);
}

bool MsgBuilder::HasSealedSecretForm(uint32_t length) const {
  const RSAModule::EncryptedOutSize sealed =
      RSAModule::ComputeRSA_SHAEncryptedOutSize(rsa_, kSealedSecretLength + kRSAKeyBits / 8);
  return sealed.outSize > 0 && length == static_cast<uint32_t>(sealed.outSize);
}
