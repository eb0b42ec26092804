// The checks of a certificate document: signature, key length, field syntax,
// the sent identity of the own certificate, and the participant descriptor.

#include "agent/CertificateDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/MsgBuilder.h"

namespace {

class CertificateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = new RSAModule;
    ASSERT_TRUE(signer_->GenerateKeyPair(kRSAKeyBits));
    signer_->GetPublicKey(signerText_);
  }
  static void TearDownTestSuite() {
    delete signer_;
    signer_ = nullptr;
  }

  static UserCertificate Sample() {
    UserCertificate c;
    c.UserName = "bob";
    c.FullName = "Bob Builder";
    c.UserNumIDText = "4321";
    c.RSAKeyValueText = std::string(128, 'K');
    c.UserLogintime = "2026.12.16.10.00.00";
    c.FogKey = "fog7";
    c.UserTypeText = "2";
    c.language = "en";
    c.Version = "Vistrel 1.0|osx";
    c.UserFeaturesCode = "0";
    c.vbhMode = "0";
    return c;
  }
  static std::string Signature(const UserCertificate& c) {
    std::string signature;
    RSAModule::SignData(*signer_, SignedCertificateText(c, c.UserName, c.RSAKeyValueText), signature);
    return signature;
  }
  // The document as the service prints it, with the given signature.
  static std::string Document(const UserCertificate& c, const std::string& signature,
                              const std::string& status = "SUCCESS") {
    return "<Response version=\"0.1\"><RequestName>CertificateRegistration</RequestName><Status>" + status +
           "</Status><UserName>" + c.UserName + "</UserName><Name>" + c.FullName + "</Name><UserNumID>" +
           c.UserNumIDText + "</UserNumID><RSAPublicKey>" + c.RSAKeyValueText +
           "</RSAPublicKey><CertificateUserLoginTime>" + c.UserLogintime +
           "</CertificateUserLoginTime><TrafficFogKey>" + c.FogKey + "</TrafficFogKey><TypeOfUser>" + c.UserTypeText +
           "</TypeOfUser><Language>" + c.language + "</Language><AgentVersion>" + c.Version +
           "</AgentVersion><UserFeaturesCode>" + c.UserFeaturesCode + "</UserFeaturesCode><vbhMode>" + c.vbhMode +
           "</vbhMode><CertificateSignature>" + signature + "</CertificateSignature></Response>";
  }
  static bool Check(const std::string& document, UserCertificate& record) {
    return MsgBuilder::ParseCertificate(document, signerText_, record, "", "", false);
  }

  static RSAModule* signer_;
  static std::string signerText_;
};

RSAModule* CertificateCheck::signer_ = nullptr;
std::string CertificateCheck::signerText_;

TEST_F(CertificateCheck, FieldsMustHaveTheirSyntaxEvenWhenSigned) {
  const struct {
    const char* what;
    void (*change)(UserCertificate&);
    bool accepted;
  } cases[] = {
      {"as issued", [](UserCertificate&) {}, true},
      {"recorder type", [](UserCertificate& c) { c.UserTypeText = "34"; }, true},
      {"128-character key", [](UserCertificate& c) { c.RSAKeyValueText.assign(128, 'k'); }, true},
      {"127-character key", [](UserCertificate& c) { c.RSAKeyValueText.assign(127, 'k'); }, false},
      {"unknown type", [](UserCertificate& c) { c.UserTypeText = "4"; }, false},
      {"type with a sign", [](UserCertificate& c) { c.UserTypeText = "+3"; }, false},
      {"letters in the id", [](UserCertificate& c) { c.UserNumIDText = "12a"; }, false},
      {"id 0", [](UserCertificate& c) { c.UserNumIDText = "0"; }, false},
      {"id beyond 32 bits", [](UserCertificate& c) { c.UserNumIDText = "4294967296"; }, false},
  };
  for (const auto& c : cases) {
    UserCertificate issued = Sample();
    c.change(issued);
    UserCertificate record;
    EXPECT_EQ(Check(Document(issued, Signature(issued)), record), c.accepted) << c.what;
    EXPECT_EQ(record.UserNumIDText, c.accepted ? issued.UserNumIDText : "") << c.what;
  }
}

// The same signed text cut at other field boundaries.
TEST_F(CertificateCheck, ARecutSignedTextDoesNotRaiseTheUserType) {
  const UserCertificate issued = Sample();  // traffic key "fog7", type "2"
  const std::string signature = Signature(issued);
  const struct {
    const char* what;
    const char* fogKey;
    const char* type;
    const char* language;
  } cases[] = {
      {"key's digit joins the type", "fog", "72", "en"},
      {"type joins the key", "fog72", "", "en"},
      {"language's letter joins the type", "fog7", "2e", "n"},
  };
  UserCertificate record;
  ASSERT_TRUE(Check(Document(issued, signature), record)) << "the cut as issued";
  for (const auto& c : cases) {
    UserCertificate recut = issued;
    recut.FogKey = c.fogKey;
    recut.UserTypeText = c.type;
    recut.language = c.language;
    ASSERT_EQ(SignedCertificateText(recut, recut.UserName, recut.RSAKeyValueText),
              SignedCertificateText(issued, issued.UserName, issued.RSAKeyValueText));
    EXPECT_FALSE(Check(Document(recut, signature), record)) << c.what;
  }
}

TEST_F(CertificateCheck, SignatureStatusAndUnsignedMode) {
  UserCertificate issued = Sample();
  const std::string signature = Signature(issued);
  UserCertificate record;
  issued.vbhMode = "9";
  EXPECT_TRUE(Check(Document(issued, signature), record)) << "vbhMode is not signed";
  EXPECT_EQ(record.vbhMode, "9");
  issued.FullName = "Bob Builders";
  EXPECT_FALSE(Check(Document(issued, signature), record)) << "a signed field changed";
  EXPECT_FALSE(
      MsgBuilder::ParseCertificate(Document(Sample(), signature), std::string(200, 'x'), record, "", "", false))
      << "an unreadable signer key";
  record = Sample();
  EXPECT_FALSE(Check(Document(Sample(), signature, "FAILED"), record));
  EXPECT_EQ(record.UserNumIDText, "4321") << "a refusal by status leaves the record as it was";
  EXPECT_FALSE(Check("<Response><Status>SUCCESS", record));
}

TEST_F(CertificateCheck, TheOwnCertificateMustCarryTheSentNameAndKey) {
  const UserCertificate issued = Sample();
  const std::string document = Document(issued, Signature(issued));
  const struct {
    const char* what;
    std::string sentName;
    std::string sentKey;
    bool accepted;
  } cases[] = {
      {"as sent", "bob", issued.RSAKeyValueText, true},
      {"another key was sent", "bob", std::string(128, 'Q'), false},
      {"another name was sent", "bobby", issued.RSAKeyValueText, false},
  };
  for (const auto& c : cases) {
    UserCertificate record;
    EXPECT_EQ(MsgBuilder::ParseCertificate(document, signerText_, record, c.sentName, c.sentKey, true), c.accepted)
        << c.what;
  }
}

TEST(TrafficFogKeyRemoval, OnlyTheKeyTextGoes) {
  const std::string answer =
      "<Response><Status>SUCCESS</Status><TrafficFogKey>secret-fog</TrafficFogKey><Name>Bob</Name></Response>";
  const std::string redacted = WithoutTrafficFogKey(answer);
  EXPECT_EQ(redacted.find("secret-fog"), std::string::npos) << redacted;
  EXPECT_NE(redacted.find("<Name>Bob</Name>"), std::string::npos) << redacted;
  EXPECT_EQ(WithoutTrafficFogKey("not xml"), "not xml");
  EXPECT_EQ(WithoutTrafficFogKey("<Response><TrafficFogKey>secret-fog</TrafficFogKey><Name>Bo"), "<Response>");
  // A quoted '>' once made the key element look empty.
  const std::string quoted =
      "<Response><Status>SUCCESS</Status><TrafficFogKey a=\"/>\">secret-fog</TrafficFogKey><Name>Bob</Name></Response>";
  EXPECT_EQ(WithoutTrafficFogKey(quoted).find("secret-fog"), std::string::npos) << WithoutTrafficFogKey(quoted);
}

TEST(ParticipantDescriptor, RoundTripsItsSixValues) {
  std::string document;
  MsgBuilder::CreateNewSessParticipantRequest("carol", "Carol C", 77, 9001, "192.168.1.20", 61115, document);
  EXPECT_NE(document.find("<Request>"), std::string::npos) << "the root has no attributes";
  std::string user, name, id, session, ip, port;
  ASSERT_TRUE(RetrieveNewSessParticipantRequest(document, user, name, id, session, ip, port));
  EXPECT_EQ(user + "|" + name + "|" + id + "|" + session + "|" + ip + "|" + port,
            "carol|Carol C|77|9001|192.168.1.20|61115");
  EXPECT_TRUE(RetrieveNewSessParticipantRequest("<Other/>", user, name, id, session, ip, port));
  EXPECT_TRUE(user.empty());
  EXPECT_FALSE(RetrieveNewSessParticipantRequest("<broken", user, name, id, session, ip, port));
}

}  // namespace
