#include "common/crypto/CryptoMsgModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/base/Settings.h"
#include "testsupport/OwnKeyPairTest.h"

namespace {

class Envelopes : public OwnKeyPairTest {
 protected:
  // An envelope for the own key, as it would be received.
  static EnvelopeParts Seal(const std::string& suite, const std::string& document) {
    EnvelopeParts sent;
    sent.suite = suite;
    EnvelopeParts received;
    received.suite = suite;
    EXPECT_TRUE(CryptoMsgModule::EncryptEnvelope(ownText_, sent, document, received.IVText, received.KeyText,
                                                 received.BodyText, received.digest));
    return received;
  }
  static int BodyBytes(const EnvelopeParts& envelope) {
    int length = 0;
    RSAModule::GetDecodedDatafromBase64(envelope.BodyText, length);
    return length;
  }

};

// Changes one Base64 character in the middle of a text.
std::string OneCharacterOff(std::string text) {
  char& c = text[text.size() / 2];
  c = c == 'A' ? 'B' : 'A';
  return text;
}

TEST(CryptoMsgModule, SuitesAndTheirKeyLengths) {
  struct Case {
    std::string suite;
    int keyLength;
  };
  const Case cases[] = {{"AES-CTR-128", 16}, {"AES-CTR-256", 32},         {settings::WebSuiteId(), 16},
                        {settings::WideWebSuiteId(), 32}, {"aes-ctr-128", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CryptoMsgModule::KeyLengthOfSuite(c.suite), c.keyLength) << c.suite;
  const uint8_t key[16] = {};
  EXPECT_EQ(CryptoMsgModule::ComputeCheckDigest("AES-CTR-129", "iv", key, 16, "kb"), "");
}

TEST(CryptoMsgModule, CheckDigestAgreesWithTheOpenSslCommand) {
  const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::string digest = CryptoMsgModule::ComputeCheckDigest("AES-CTR-128", "SVZ0ZXh0", key, 16, "S2V5dGV4dA==Qm9keQ==");
  const std::string command = "printf '%s' 'AAECAwQFBgcICQoLDA0ODw==AES-CTR-128SVZ0ZXh0S2V5dGV4dA==Qm9keQ=='"
                              " | openssl dgst -sha1 -binary | base64 -w0 | openssl dgst -sha1 -binary | base64 -w0";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(digest, line);
  EXPECT_EQ(digest.size(), 28u);
}

TEST_F(Envelopes, RoundTripsUnderTheTwoUsableSuites) {
  for (const std::string& suite : {std::string("AES-CTR-128"), settings::WebSuiteId()}) {
    const std::string document = "<Request version=\"0.1\"><A>" + std::string(100, 'x') + "</A></Request>";
    std::string opened;
    ASSERT_TRUE(CryptoMsgModule::DecryptEnvelope(*own_, Seal(suite, document), opened)) << suite;
    EXPECT_EQ(opened, document) << suite;
  }
}

TEST_F(Envelopes, TheSenderKeepsThePlainKeyAndVector) {
  EnvelopeParts sent;
  sent.suite = settings::WebSuiteId();
  std::string iv, key, body, digest;
  ASSERT_TRUE(CryptoMsgModule::EncryptEnvelope(ownText_, sent, "doc", iv, key, body, digest));
  int keyLength = 0;
  int ivLength = 0;
  RSAModule::GetDecodedDatafromBase64(sent.KeyText, keyLength);
  RSAModule::GetDecodedDatafromBase64(sent.IVText, ivLength);
  EXPECT_EQ(keyLength, 16);
  EXPECT_EQ(ivLength, 16);
  EXPECT_NE(sent.KeyText, key);
}

TEST_F(Envelopes, BodySizesFollowTheSuite) {
  struct Case {
    std::string suite;
    size_t documentLength;
    int bodyBytes;
  };
  const Case cases[] = {{settings::WebSuiteId(), 15, 16},
                        {settings::WebSuiteId(), 16, 32},
                        {settings::WebSuiteId(), 31, 32},
                        {"AES-CTR-128", 15, 16},
                        {"AES-CTR-128", 16, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(BodyBytes(Seal(c.suite, std::string(c.documentLength, 'd'))), c.bodyBytes)
        << c.suite << " " << c.documentLength;
  }
}

TEST_F(Envelopes, SuitesWithLongKeysBuildNothing) {
  for (const std::string& suite : {std::string("AES-CTR-256"), settings::WideWebSuiteId(), std::string("unknown")}) {
    EnvelopeParts record;
    record.suite = suite;
    std::string iv = "kept", key = "kept", body = "kept", digest = "kept";
    EXPECT_FALSE(CryptoMsgModule::EncryptEnvelope(ownText_, record, "doc", iv, key, body, digest)) << suite;
    EXPECT_EQ(iv + key + body + digest, "keptkeptkeptkept") << suite;
  }
}

TEST_F(Envelopes, AnyChangedPartOrAnotherRecipientIsRefused) {
  const EnvelopeParts good = Seal("AES-CTR-128", "the document");
  RSAModule other;
  ASSERT_TRUE(other.GenerateKeyPair(kRSAKeyBits));
  struct Case {
    const char* what;
    EnvelopeParts envelope;
    const RSAModule* reader;
  };
  std::vector<Case> cases;
  cases.push_back({"suite", good, own_});
  cases.back().envelope.suite = "AES-CTR-129";
  cases.push_back({"suite of another key length", good, own_});
  cases.back().envelope.suite = "AES-CTR-256";
  cases.push_back({"IV text", good, own_});
  cases.back().envelope.IVText = OneCharacterOff(good.IVText);
  cases.push_back({"key text", good, own_});
  cases.back().envelope.KeyText = OneCharacterOff(good.KeyText);
  cases.push_back({"body text", good, own_});
  cases.back().envelope.BodyText = OneCharacterOff(good.BodyText);
  cases.push_back({"digest", good, own_});
  cases.back().envelope.digest = OneCharacterOff(good.digest);
  cases.push_back({"key and IV swapped", good, own_});
  std::swap(cases.back().envelope.KeyText, cases.back().envelope.IVText);
  cases.push_back({"another recipient", good, &other});
  for (const Case& c : cases) {
    std::string document = "untouched";
    EXPECT_FALSE(CryptoMsgModule::DecryptEnvelope(*c.reader, c.envelope, document)) << c.what;
    EXPECT_EQ(document, "untouched") << c.what;
  }
}

TEST_F(Envelopes, ADocumentIsCutAtItsFirstNul) {
  std::string opened;
  ASSERT_TRUE(CryptoMsgModule::DecryptEnvelope(*own_, Seal(settings::WebSuiteId(), std::string("head\0tail", 9)),
                                               opened));
  EXPECT_EQ(opened, "head");
}

TEST(CryptoMsgModule, PaddedDecryptionRefusesAnEmptyInput) {
  const uint8_t key[16] = {};
  const uint8_t iv[16] = {};
  uint8_t out[16];
  EXPECT_FALSE(CryptoMsgModule::DecryptPadded(iv, key, 16, nullptr, 16, out));
  EXPECT_FALSE(CryptoMsgModule::DecryptPadded(iv, key, 16, out, 0, out));
}

}  // namespace
