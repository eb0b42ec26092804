#include "common/crypto/RSAModule.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/base/Base64.h"
#include "common/base/Log.h"
#include "common/base/Settings.h"
#include "common/crypto/PublicKeyCache.h"

namespace {

struct PkeyContextDeleter {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter>;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

struct BignumDeleter {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;

// An OAEP context (SHA-1 for the digest and for MGF1, empty label).
PkeyContext NewOaepContext(EVP_PKEY* key, bool encrypt) {
  PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!context) return nullptr;
  const int started = encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
  if (started != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) != 1) {
    return nullptr;
  }
  return context;
}

// The PEM RSAPublicKey text of a key.
bool WritePublicKeyPem(EVP_PKEY* key, std::string& pem) {
  OSSL_ENCODER_CTX* encoder =
      OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
  if (encoder == nullptr) return false;
  unsigned char* data = nullptr;
  size_t length = 0;
  const bool written = OSSL_ENCODER_to_data(encoder, &data, &length) == 1 && data != nullptr;
  OSSL_ENCODER_CTX_free(encoder);
  if (written) pem.assign(reinterpret_cast<const char*>(data), length);
  OPENSSL_free(data);
  return written;
}

EVP_PKEY* ReadPublicKeyPem(const std::string& pem) {
  EVP_PKEY* key = nullptr;
  OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA",
                                                            EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
  if (decoder == nullptr) return nullptr;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.data());
  size_t length = pem.size();
  if (OSSL_DECODER_from_data(decoder, &data, &length) != 1) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  OSSL_DECODER_CTX_free(decoder);
  return key;
}

// The service's few keys and the bound peers' keys, with room to spare: a
// key read anew costs about 0.2 ms, a check with a kept one a tenth of it.
PublicKeyCache& KeptPublicKeys() {
  static PublicKeyCache keys(64);
  return keys;
}

EVP_PKEY* ReadPublicKeyText(const std::string& text) {
  std::string pem;
  Base64DecodeToString(text, pem);
  return pem.empty() ? nullptr : ReadPublicKeyPem(pem);
}

}  // namespace

RSAModule::~RSAModule() { ReleaseKey(); }

void RSAModule::ReleaseKey() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
}

int RSAModule::Size() const { return key_ != nullptr ? EVP_PKEY_get_size(key_) : 0; }

bool RSAModule::GenerateKeyPair(int bits) {
  publicKeyText_.clear();
  ReleaseKey();
  bool generated = false;
  PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  Bignum exponent(BN_new());
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1) {
    ReportRSAError(logPath_, "GenerateKeyPair", " key Context null.");
  } else if (!exponent || BN_set_word(exponent.get(), RSA_F4) != 1) {
    ReportRSAError(logPath_, "GenerateKeyPair::Create BN Objet ", " Memory error...");
  } else if (EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
             EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) != 1 ||
             EVP_PKEY_keygen(context.get(), &key_) != 1) {
    ReportRSAError(logPath_, "GenerateKeyPair", " Error generating key.");
  } else {
    if (RAND_status() != 1) ReportRSAError(logPath_, "RAND_status()", " 1- RAND Not seeded ");
    std::string pem;
    generated = WritePublicKeyPem(key_, pem) &&
                Base64EncodeToString(reinterpret_cast<const uint8_t*>(pem.data()), static_cast<int>(pem.size()),
                                     publicKeyText_);
    if (!generated) ReportRSAError(logPath_, "GenerateKeyPair", "Error writing public key");
  }
  if (RAND_status() != 1) ReportRSAError(logPath_, "RAND_status()", " 2-RAND Not seeded ");
  if (!generated) {
    ReleaseKey();
    publicKeyText_.clear();
  }
  return generated;
}

bool RSAModule::SetPEMPublicKey(const std::string& text) {
  ReleaseKey();
  key_ = KeptPublicKeys().Acquire(text, ReadPublicKeyText).release();
  if (key_ == nullptr) return false;
  publicKeyText_ = text;
  return true;
}

RSAModule::EncryptedOutSize RSAModule::ComputeRSA_SHAEncryptedOutSize(const RSAModule& module, int n) {
  EncryptedOutSize size;
  size.chunk = module.Size() - kOAEPOverhead;
  if (size.chunk <= 0 || n <= 0) return EncryptedOutSize{};
  size.blocks = (n + size.chunk - 1) / size.chunk;
  size.outSize = size.blocks * module.Size();
  return size;
}

bool RSAModule::EncryptInChunks(const uint8_t* data, int n, std::vector<uint8_t>& blocks) const {
  const EncryptedOutSize size = ComputeRSA_SHAEncryptedOutSize(*this, n);
  if (size.outSize == 0 || data == nullptr) return false;
  PkeyContext context = NewOaepContext(key_, true);
  if (!context) return false;
  blocks.assign(static_cast<size_t>(size.outSize), 0);
  for (int block = 0; block < size.blocks; ++block) {
    const int offset = block * size.chunk;
    const int chunk = std::min(size.chunk, n - offset);
    size_t written = static_cast<size_t>(Size());
    if (EVP_PKEY_encrypt(context.get(), blocks.data() + static_cast<size_t>(block) * Size(), &written, data + offset,
                         static_cast<size_t>(chunk)) != 1 ||
        written != static_cast<size_t>(Size())) {
      return false;
    }
  }
  return true;
}

bool RSAModule::DecryptBlocks(const uint8_t* data, int n, uint8_t* output, int capacity, int& length) const {
  const int blockSize = Size();
  if (blockSize == 0 || data == nullptr || n <= 0 || n % blockSize != 0) return false;
  PkeyContext context = NewOaepContext(key_, false);
  if (!context) return false;
  std::vector<uint8_t> plain(static_cast<size_t>(blockSize));
  int total = 0;
  bool ok = true;
  for (int offset = 0; ok && offset < n; offset += blockSize) {
    size_t written = plain.size();
    if (EVP_PKEY_decrypt(context.get(), plain.data(), &written, data + offset, static_cast<size_t>(blockSize)) != 1) {
      ReportRSAError(logPath_, "RSAModule::RSA_private_decrypt", " RSA_private_decrypt Failed !!");
      ok = false;
    } else if (total + static_cast<int>(written) > capacity) {
      ok = false;
    } else {
      std::memcpy(output + total, plain.data(), written);
      total += static_cast<int>(written);
    }
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  if (ok) length = total;
  return ok;
}

bool RSAModule::Sign(const uint8_t* data, size_t n, uint8_t* signature, size_t& signatureLength) const {
  if (key_ == nullptr || signature == nullptr) return false;
  DigestContext context(EVP_MD_CTX_new());
  size_t written = static_cast<size_t>(Size());
  if (!context || EVP_DigestSignInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, key_, nullptr) != 1 ||
      EVP_DigestSign(context.get(), signature, &written, data, n) != 1) {
    return false;
  }
  signatureLength = written;
  return true;
}

bool RSAModule::Verify(const uint8_t* data, size_t n, const uint8_t* signature, size_t signatureLength) const {
  if (key_ == nullptr || signature == nullptr) return false;
  DigestContext context(EVP_MD_CTX_new());
  return context && EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, key_, nullptr) == 1 &&
         EVP_DigestVerify(context.get(), signature, signatureLength, data, n) == 1;
}

bool RSAModule::PublicNumbers(std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent) const {
  if (key_ == nullptr) return false;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  const bool read = EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
                    EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e) == 1;
  Bignum modulusNumber(n);
  Bignum exponentNumber(e);
  if (!read) return false;
  modulus.assign(static_cast<size_t>(Size()), 0);
  exponent.assign(static_cast<size_t>(BN_num_bytes(e)), 0);
  return BN_bn2binpad(n, modulus.data(), Size()) == Size() && BN_bn2bin(e, exponent.data()) >= 0;
}

bool RSAModule::RSA_public_encrypt(const std::string& recipientText, const uint8_t* data, int n, std::string& out) {
  RSAModule recipient;
  std::vector<uint8_t> blocks;
  if (!recipient.SetPEMPublicKey(recipientText) || !recipient.EncryptInChunks(data, n, blocks)) return false;
  return Base64EncodeToString(blocks.data(), static_cast<int>(blocks.size()), out);
}

bool RSAModule::RSA_private_decrypt(const RSAModule& own, const std::string& text, uint8_t* output, int capacity,
                                    int& length) {
  int decodedLength = 0;
  MallocBytes decoded = GetDecodedDatafromBase64(text, decodedLength);
  if (!decoded || decodedLength == 0 || output == nullptr) return false;
  return own.DecryptBlocks(decoded.get(), decodedLength, output, capacity, length);
}

bool RSAModule::SignBuffer(const RSAModule& own, const uint8_t* data, size_t n, uint8_t* signature,
                           size_t& signatureLength) {
  return own.Sign(data, n, signature, signatureLength);
}

void RSAModule::SignData(const RSAModule& own, const std::string& data, std::string& out) {
  std::vector<uint8_t> signature(static_cast<size_t>(own.Size()));
  size_t length = 0;
  if (signature.empty() ||
      !own.Sign(reinterpret_cast<const uint8_t*>(data.data()), data.size(), signature.data(), length)) {
    return;
  }
  Base64EncodeToString(signature.data(), static_cast<int>(length), out);
}

bool RSAModule::VerifyBufferSignature(const std::string& signerText, const uint8_t* data, size_t n,
                                      const uint8_t* signature, size_t signatureLength) {
  RSAModule signer;
  return signer.SetPEMPublicKey(signerText) && signer.Verify(data, n, signature, signatureLength);
}

bool RSAModule::VerifyDataSignature(const std::string& signerText, const std::string& data,
                                    const std::string& signatureBase64) {
  int length = 0;
  MallocBytes signature = GetDecodedDatafromBase64(signatureBase64, length);
  if (!signature || length == 0) return false;
  return VerifyBufferSignature(signerText, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                               signature.get(), static_cast<size_t>(length));
}

MallocBytes RSAModule::GetDecodedDatafromBase64(const std::string& text, int& length) {
  length = 0;
  if (text.size() < 2 || text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const int textLength = static_cast<int>(text.size());
  int count = 0;
  Base64Decode(text.data(), textLength, nullptr, &count);
  MallocBytes decoded(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) + 1)));
  if (!decoded) return nullptr;
  Base64Decode(text.data(), textLength, decoded.get(), &count);
  decoded[count] = 0;
  length = count;
  return decoded;
}

void GetBuiltInServerPublicKey(std::string& text) { text = settings::ServerPublicKeyText(); }

void ReportRSAError(const std::string& logPath, const char* step, const char* message) {
  if (logPath.empty()) return;
  const int error = errno;
  LogToFileRaw("a+", logPath.c_str(), "\n RSAModule::ERROR:....%s::%s ....errno=%d  \n", step, message, error);
}
