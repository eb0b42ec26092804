#pragma once
// One RSA key: the client's own pair (made anew at every login) or a peer's or
// the service's public key, read from its text for one operation.
//
// Public-key text: the PEM form of a PKCS#1 RSAPublicKey ("BEGIN RSA PUBLIC
// KEY"), line breaks included, encoded once more as one line of Base64.
// Encryption: OAEP with SHA-1 and MGF1-SHA-1, empty label, in chunks of
// size - 42 bytes. Signatures: PKCS#1 v1.5 over SHA-1.

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/LogPathHolder.h"
#include "common/base/MallocBytes.h"

// Peers and the service speak 1,024-bit keys with SHA-1 signatures.
inline constexpr int kRSAKeyBits = 1024;
// Plaintext bytes that OAEP with SHA-1 leaves free in one block.
inline constexpr int kOAEPOverhead = 42;

class RSAModule {
 public:
  RSAModule() = default;
  ~RSAModule();
  RSAModule(const RSAModule&) = delete;
  RSAModule& operator=(const RSAModule&) = delete;

  // Failures of this module are logged there; an empty path logs nothing.
  void SetLogPath(const std::string& path) { logPath_.Set(path); }

  bool GenerateKeyPair(int bits);
  void GetPublicKey(std::string& text) const { text = publicKeyText_; }
  // Takes the public key of a text; on failure the module holds no key.
  bool SetPEMPublicKey(const std::string& text);

  bool HasKey() const { return key_ != nullptr; }
  // The modulus length in bytes; 0 without a key.
  int Size() const;

  // OAEP-encrypts `n` bytes in chunks to the holder of `recipientText`; `out`
  // receives the Base64 of the blocks.
  static bool RSA_public_encrypt(const std::string& recipientText, const uint8_t* data, int n, std::string& out);
  // Decrypts the Base64 blocks with the own private key, appending each
  // block's plaintext to `output` while it fits in `capacity`.
  static bool RSA_private_decrypt(const RSAModule& own, const std::string& text, uint8_t* output, int capacity,
                                  int& length);

  // The Base64 signature of the text in `out` (unchanged on failure).
  static void SignData(const RSAModule& own, const std::string& data, std::string& out);
  // `signature` holds Size() bytes.
  static bool SignBuffer(const RSAModule& own, const uint8_t* data, size_t n, uint8_t* signature,
                         size_t& signatureLength);
  static bool VerifyDataSignature(const std::string& signerText, const std::string& data,
                                  const std::string& signatureBase64);
  static bool VerifyBufferSignature(const std::string& signerText, const uint8_t* data, size_t n,
                                    const uint8_t* signature, size_t signatureLength);

  struct EncryptedOutSize {
    int chunk = 0;
    int blocks = 0;
    int outSize = 0;
  };
  static EncryptedOutSize ComputeRSA_SHAEncryptedOutSize(const RSAModule& module, int n);

  // The decoded bytes of a Base64 text followed by one NUL; `length` is their
  // count. Null (length 0) for a text shorter than 2 characters or when memory
  // runs out.
  static MallocBytes GetDecodedDatafromBase64(const std::string& text, int& length);

  // The building blocks of the operations above, for the sealed secret.
  bool EncryptInChunks(const uint8_t* data, int n, std::vector<uint8_t>& blocks) const;
  bool DecryptBlocks(const uint8_t* data, int n, uint8_t* output, int capacity, int& length) const;
  bool Sign(const uint8_t* data, size_t n, uint8_t* signature, size_t& signatureLength) const;
  bool Verify(const uint8_t* data, size_t n, const uint8_t* signature, size_t signatureLength) const;
  // The modulus (big-endian, Size() bytes) and the public exponent (big-endian,
  // minimal length).
  bool PublicNumbers(std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent) const;

  std::string LogPath() const { return logPath_.Get(); }

 private:
  void ReleaseKey();

  EVP_PKEY* key_ = nullptr;
  std::string publicKeyText_;
  LogPathHolder logPath_;
};

// The web service's public-key text, a setting of the deployment.
void GetBuiltInServerPublicKey(std::string& text);

// Appends "\n RSAModule::ERROR:....<step>::<message> ....errno=<n>  \n" to the
// log, without a time stamp; nothing with an empty path.
void ReportRSAError(const std::string& logPath, const char* step, const char* message);
