#include "common/crypto/RSAModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/base/Base64.h"
#include "common/crypto/SealedSecret.h"
#include "common/crypto/Sha1Digest.h"
#include "testsupport/OwnKeyPairTest.h"
#include "testsupport/TestSupport.h"

namespace {

// Runs a shell command in `folder`; returns its standard output, the exit
// status in `status`.
std::string Shell(const ScratchFolder& folder, const std::string& command, int* status = nullptr) {
  const std::string full = "cd '" + folder.Path() + "' && { " + command + " ; } 2>/dev/null";
  FILE* pipe = popen(full.c_str(), "r");
  std::string output;
  char chunk[4096];
  size_t read = 0;
  while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, read);
  const int exitStatus = pclose(pipe);
  if (status != nullptr) *status = exitStatus;
  return output;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string AsText(const uint8_t* bytes, size_t length) { return std::string(reinterpret_cast<const char*>(bytes), length); }

// A key pair made once for the whole suite, and its public-key text.
class RsaKeys : public OwnKeyPairTest {
 protected:
  // A 1,024-bit key made by the openssl command: its private PEM in
  // `name`.pem, and its public-key text.
  static std::string OpenSslKey(const ScratchFolder& folder, const std::string& name) {
    int status = -1;
    const std::string text = Shell(folder, "openssl genrsa -out " + name + ".pem 1024 && openssl rsa -in " + name +
                                               ".pem -RSAPublicKey_out | base64 -w0",
                                   &status);
    EXPECT_EQ(status, 0);
    return text;
  }

};

TEST_F(RsaKeys, PublicKeyTextIsOneBase64LineOfAPkcs1KeyThatOpenSslReads) {
  EXPECT_EQ(ownText_.find_first_of("\r\n"), std::string::npos);
  ScratchFolder folder;
  WriteFile(folder.File("own.b64"), ownText_);
  int status = -1;
  const std::string dump =
      Shell(folder, "base64 -d own.b64 | openssl rsa -RSAPublicKey_in -noout -text", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(dump.find("Public-Key: (1024 bit)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Exponent: 65537 (0x10001)"), std::string::npos) << dump;

  RSAModule theirs;
  ASSERT_TRUE(theirs.SetPEMPublicKey(OpenSslKey(folder, "r")));
  EXPECT_EQ(theirs.Size(), 128);
}

TEST_F(RsaKeys, AnUnreadableKeyTextLeavesTheModuleWithoutKey) {
  std::string pem;
  Base64DecodeToString(ownText_, pem);
  std::string truncated;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(pem.data()), static_cast<int>(pem.size() / 2), truncated);
  for (const std::string& text : {std::string(), std::string("bm90IGEga2V5"), truncated}) {
    RSAModule module;
    ASSERT_TRUE(module.SetPEMPublicKey(ownText_));
    EXPECT_FALSE(module.SetPEMPublicKey(text));
    EXPECT_FALSE(module.HasKey());
    EXPECT_EQ(module.Size(), 0);
  }
}

TEST_F(RsaKeys, OaepBlocksAndTheirSizes) {
  std::string serverText;
  GetBuiltInServerPublicKey(serverText);
  const std::vector<uint8_t> data(300, 0x5A);
  std::string out;
  ASSERT_TRUE(RSAModule::RSA_public_encrypt(serverText, data.data(), 16, out));
  EXPECT_EQ(out.size(), 344u);
  ASSERT_TRUE(RSAModule::RSA_public_encrypt(serverText, data.data(), 300, out));
  EXPECT_EQ(out.size(), 684u);  // 214 + 86 bytes: two 256-byte blocks
  EXPECT_FALSE(RSAModule::RSA_public_encrypt(serverText, data.data(), 0, out));

  ASSERT_TRUE(RSAModule::RSA_public_encrypt(ownText_, data.data(), 300, out));
  const RSAModule::EncryptedOutSize size = RSAModule::ComputeRSA_SHAEncryptedOutSize(*own_, 300);
  EXPECT_EQ(size.chunk, 86);
  EXPECT_EQ(size.blocks, 4);
  EXPECT_EQ(out.size(), static_cast<size_t>(Base64EncodedLength(size.outSize)));
  std::vector<uint8_t> plain(size.blocks * size.chunk, 0);
  int length = 0;
  ASSERT_TRUE(RSAModule::RSA_private_decrypt(*own_, out, plain.data(), static_cast<int>(plain.size()), length));
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + length), data);
  EXPECT_FALSE(RSAModule::RSA_private_decrypt(*own_, out, plain.data(), 299, length));
}

TEST_F(RsaKeys, SignaturesCheckOnlyForTheSignerAndTheSignedText) {
  std::string signature;
  RSAModule::SignData(*own_, "the signed text", signature);
  ASSERT_EQ(signature.size(), 172u);
  EXPECT_TRUE(RSAModule::VerifyDataSignature(ownText_, "the signed text", signature));
  EXPECT_FALSE(RSAModule::VerifyDataSignature(ownText_, "the signed texT", signature));
  std::string serverText;
  GetBuiltInServerPublicKey(serverText);
  EXPECT_FALSE(RSAModule::VerifyDataSignature(serverText, "the signed text", signature));
  std::string unchanged = "unchanged";
  RSAModule::SignData(RSAModule(), "text", unchanged);
  EXPECT_EQ(unchanged, "unchanged");
}

TEST_F(RsaKeys, ASecretSealedByTheOpenSslCommandOpensWithOurReader) {
  ScratchFolder folder;
  const std::string senderText = OpenSslKey(folder, "s");
  const std::string secret = "0123456789abcdef";
  WriteFile(folder.File("secret.bin"), secret);
  WriteFile(folder.File("own.b64"), ownText_);
  int status = -1;
  const std::string sealed = Shell(folder,
                                   "base64 -d own.b64 > own.pem"
                                   " && n=$(openssl rsa -RSAPublicKey_in -in own.pem -modulus -noout | cut -d= -f2)"
                                   " && { cat secret.bin; echo $n | xxd -r -p; printf '\\001\\000\\001'; } > m.bin"
                                   " && openssl dgst -sha1 -sign s.pem -out g.bin m.bin"
                                   " && cat secret.bin g.bin > p.bin"
                                   " && head -c 86 p.bin > c1 && tail -c +87 p.bin > c2"
                                   " && for c in c1 c2; do openssl pkeyutl -encrypt -pubin -keyform PEM -inkey own.pem"
                                   " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1"
                                   " -in $c -out $c.enc || exit 1; done"
                                   " && cat c1.enc c2.enc | base64 -w0",
                                   &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(sealed.size(), 344u);
  uint8_t opened[16] = {};
  ASSERT_TRUE(Decrypt_VerifySignature_Retreive_128_bit_secret(*own_, senderText, sealed, opened));
  EXPECT_EQ(AsText(opened, 16), secret);
}

TEST_F(RsaKeys, OurSealedSecretOpensWithTheOpenSslCommand) {
  ScratchFolder folder;
  const std::string recipientText = OpenSslKey(folder, "r");
  uint8_t secret[16] = {};
  std::string sealed;
  ASSERT_TRUE(Generate_Sign_Encrypt_128_bit_secret(*own_, recipientText, secret, sealed, true));
  ASSERT_EQ(sealed.size(), 344u);
  WriteFile(folder.File("sealed.b64"), sealed);
  WriteFile(folder.File("own.b64"), ownText_);
  int status = -1;
  const std::string opened = Shell(folder,
                                   "base64 -d sealed.b64 > sealed.bin && head -c 128 sealed.bin > b1"
                                   " && tail -c +129 sealed.bin > b2"
                                   " && for b in b1 b2; do openssl pkeyutl -decrypt -inkey r.pem"
                                   " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1"
                                   " -in $b -out $b.plain || exit 1; done"
                                   " && cat b1.plain b2.plain > p.bin && head -c 16 p.bin > secret.bin"
                                   " && tail -c +17 p.bin > g.bin"
                                   " && n=$(openssl rsa -in r.pem -modulus -noout | cut -d= -f2)"
                                   " && { cat secret.bin; echo $n | xxd -r -p; printf '\\001\\000\\001'; } > m.bin"
                                   " && base64 -d own.b64 | openssl rsa -RSAPublicKey_in -pubout > own.spki"
                                   " && openssl dgst -sha1 -verify own.spki -signature g.bin m.bin >/dev/null"
                                   " && xxd -p secret.bin",
                                   &status);
  ASSERT_EQ(status, 0);
  std::string expected;
  for (uint8_t byte : secret) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    expected += hex;
  }
  EXPECT_EQ(opened, expected + "\n");
}

TEST_F(RsaKeys, ADamagedOrMisaddressedSealNeverOpens) {
  ScratchFolder folder;
  RSAModule third;
  ASSERT_TRUE(third.GenerateKeyPair(kRSAKeyBits));
  std::string thirdText;
  third.GetPublicKey(thirdText);
  uint8_t secret[16] = {};
  std::string sealed;
  ASSERT_TRUE(Generate_Sign_Encrypt_128_bit_secret(third, ownText_, secret, sealed, true));

  int length = 0;
  MallocBytes bytes = RSAModule::GetDecodedDatafromBase64(sealed, length);
  std::string flipped;
  bytes[200] ^= 0x01;
  Base64EncodeToString(bytes.get(), length, flipped);
  bytes[200] ^= 0x01;
  std::string cut;
  Base64EncodeToString(bytes.get(), length - 1, cut);

  struct Case {
    const char* what;
    const RSAModule* reader;
    std::string senderText;
    std::string sealed;
  };
  const Case cases[] = {
      {"intact", own_, thirdText, sealed},  // the control: opens
      {"flipped byte", own_, thirdText, flipped},
      {"cut byte", own_, thirdText, cut},
      {"other sender key", own_, ownText_, sealed},
      {"read by the sender", &third, thirdText, sealed},
  };
  for (const Case& c : cases) {
    uint8_t out[16];
    std::fill(out, out + 16, 0xEE);
    const bool opened = Decrypt_VerifySignature_Retreive_128_bit_secret(*c.reader, c.senderText, c.sealed, out);
    const bool control = std::string(c.what) == "intact";
    EXPECT_EQ(opened, control) << c.what;
    EXPECT_EQ(AsText(out, 16), control ? AsText(secret, 16) : std::string(16, '\xEE')) << c.what;
  }
}

TEST(RsaModuleLog, FailuresOfTheOwnKeyGoToItsLogWithTheStep) {
  ScratchFolder folder;
  RSAModule module;
  module.SetLogPath(folder.File("rsa.log"));
  EXPECT_FALSE(module.GenerateKeyPair(100));
  EXPECT_FALSE(module.HasKey());
  EXPECT_NE(ReadWholeFile(folder.File("rsa.log")).find("\n RSAModule::ERROR:....GenerateKeyPair:: Error generating key. ....errno="),
            std::string::npos);
  RSAModule silent;
  EXPECT_FALSE(silent.GenerateKeyPair(100));
}

TEST(ServerPublicKey, ComesFromTheSettingAndDefaultsToA2048BitKey) {
  unsetenv("VISTREL_SERVER_PUBLIC_KEY");
  std::string text;
  GetBuiltInServerPublicKey(text);
  RSAModule server;
  ASSERT_TRUE(server.SetPEMPublicKey(text));
  EXPECT_EQ(server.Size(), 256);
  setenv("VISTREL_SERVER_PUBLIC_KEY", "c2V0dGluZw==", 1);
  GetBuiltInServerPublicKey(text);
  unsetenv("VISTREL_SERVER_PUBLIC_KEY");
  EXPECT_EQ(text, "c2V0dGluZw==");
}

TEST(Sha1Digest, KnownDigests) {
  std::string text;
  ASSERT_TRUE(ComputeSHA1DigestBase64("", 0, text));
  EXPECT_EQ(text, "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  ASSERT_TRUE(ComputeSHA1DigestBase64("abc", 3, text));
  EXPECT_EQ(text, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST(RSAModule, DecodedBase64EndsInANulAndTooShortTextsGiveNothing) {
  int length = -1;
  MallocBytes one = RSAModule::GetDecodedDatafromBase64("AQ", length);
  ASSERT_TRUE(one);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(one[1], 0);
  EXPECT_FALSE(RSAModule::GetDecodedDatafromBase64("A", length));
  EXPECT_EQ(length, 0);
  const std::string wrapped = "AAEC\nAwQF\r\nBg";
  EXPECT_TRUE(RSAModule::GetDecodedDatafromBase64(wrapped, length));
  EXPECT_EQ(length, 7);
}

}  // namespace
