// Certificate registration against the stand-in web service over real HTTP
// on loopback, and the checks of the certificates it hands out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/MsgBuilder.h"
#include "common/base/Base64.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"

namespace {

constexpr const char* kUserName = "alice";
constexpr const char* kProof = "front--sid--token--group--options";
constexpr const char* kFogKey = "fog-key-text";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Base64Of(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

std::string UserConfig(const std::string& name, const std::string& language = "en") {
  return "{\"user\": {\"Name\": \"" + name +
         "\", \"UserNumID\": \"1234\", \"CertificateUserLoginTime\": \"2026.12.16.10.00.00\", \"TrafficFogKey\": \"" +
         kFogKey + "\", \"TypeOfUser\": \"2\", \"Language\": \"" + language +
         "\", \"UserFeaturesCode\": \"0\", \"vbhMode\": \"0\"}}";
}

// A key that signs nothing here.
const std::string& UnrelatedKeyText() {
  static const std::string text = [] {
    RSAModule unrelated;
    std::string key;
    if (unrelated.GenerateKeyPair(kRSAKeyBits)) unrelated.GetPublicKey(key);
    return key;
  }();
  return text;
}

class CertificateRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    login_.AgentVersion = "Vistrel 1.0|osx";
    login_.contractId = "contract-3";
    login_.siteIdArg = "site-7";
    login_.terminalName = "terminal one";
    login_.iNipData = "nip";
    ASSERT_TRUE(builder_.GenerateKeyPair());
  }

  bool Register(std::string& answer) {
    std::string numericId, userType;
    return builder_.RegisterCertificate(login_, standIn_.Host(), WebServiceStandIn::kServicePath, 80,
                                        MsgBuilder::kTransportHttp, standIn_.PublicKeyText(), kUserName, kProof,
                                        numericId_, userType_, answer);
  }
  // A builder that knows the given web-service host keys, in order.
  static void AddHosts(MsgBuilder& verifier, const std::vector<std::string>& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
      verifier.AddWebServiceHost("22", 1, "MAC", "10.0.0." + std::to_string(i + 1), 80, keys[i], "", "/path");
  }
  std::string LogText() const { return ReadWholeFile(folder_.File("agent.log")); }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  MsgBuilder builder_{folder_.File("agent.log")};
  LoginContext login_;
  std::string numericId_, userType_;
};

TEST_F(CertificateRegistration, SendsTheRequestInOrderAndAdoptsTheSignedCertificate) {
  std::string answer;
  ASSERT_TRUE(Register(answer)) << answer;
  EXPECT_EQ(numericId_, "1234");
  EXPECT_EQ(userType_, "2");

  const auto records = standIn_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Contains(records[0],
                       "\"child_names\": [\"RequestName\", \"UserName\", \"RSAPublicKey\", \"AuthenticationProof\", "
                       "\"ProofOfKeyPossession\", \"AgentVersion\", \"contractId\", \"siteId\", \"terminalGroupId\", "
                       "\"terminalGroupName\", \"terminalName\", \"terminalId\", \"recordingFlag\", \"iNipData\"]"))
      << records[0];
  EXPECT_TRUE(Contains(records[0], "\"proof_ok\": true")) << records[0];
  EXPECT_TRUE(Contains(records[0], "[\"siteId\", \"site-7\"]")) << records[0];
  EXPECT_TRUE(Contains(records[0], "[\"AuthenticationProof\", \"front--sid--token--group--options\"]"));

  const UserCertificate& own = builder_.MyCertificate();
  EXPECT_EQ(own.UserName, kUserName);
  EXPECT_EQ(own.FullName, "Test User");
  EXPECT_EQ(own.Version, "Vistrel 1.0|osx");
  std::string sentKey;
  builder_.OwnKeys().GetPublicKey(sentKey);
  EXPECT_EQ(own.RSAKeyValueText, sentKey);
  std::string document;
  uint32_t length = 0;
  builder_.GetMyCertificateText(document, length);
  EXPECT_EQ(length, document.size() + 1);
  EXPECT_EQ(builder_.MyCertificateText(), Base64Of(document));

  // As a received certificate it verifies against the service's key, also
  // when another host's key is tried first.
  const struct {
    std::vector<std::string> hostKeys;
    bool verifies;
  } cases[] = {
      {{standIn_.PublicKeyText()}, true},
      {{UnrelatedKeyText(), standIn_.PublicKeyText()}, true},
      {{UnrelatedKeyText()}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    MsgBuilder verifier(folder_.File("verifier.log"));
    AddHosts(verifier, c.hostKeys);
    UserCertificate received;
    EXPECT_EQ(UNPackAndVerifyCertificate(verifier, builder_.MyCertificateText(), received), c.verifies)
        << c.hostKeys.size();
    EXPECT_EQ(received.UserNumIDText, c.verifies ? "1234" : "");
  }
}

TEST_F(CertificateRegistration, OnlyTheUnsignedModeMayChange) {
  const struct {
    const char* mode;
    bool accepted;
  } cases[] = {{"sign", true}, {"tamper-field", false}, {"tamper-vbh", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(standIn_.Configure(std::string("{\"certificate\": \"") + c.mode + "\"}"));
    std::string answer;
    EXPECT_EQ(Register(answer), c.accepted) << c.mode;
    if (c.accepted) {
      EXPECT_EQ(builder_.MyCertificate().vbhMode, c.mode == std::string("tamper-vbh") ? "01" : "0") << c.mode;
    } else {
      EXPECT_TRUE(Contains(answer, "<Name>Test Userx</Name>")) << "the answer is handed back: " << answer;
      EXPECT_FALSE(Contains(answer, kFogKey)) << answer;
      EXPECT_TRUE(builder_.MyCertificate().UserNumIDText.empty()) << "a refused answer empties the record";
    }
  }
  builder_.ReportWebServerError(" CERTIFICATE REGISTRATION ERROR : ");
  EXPECT_FALSE(Contains(LogText(), kFogKey));
}

TEST_F(CertificateRegistration, ACutOffAnswerIsHandedBackWithoutTheTrafficKey) {
  // The answer ends inside the long language text, well behind the key.
  std::string config = UserConfig("Test User", std::string(6000, 'l'));
  config.insert(1, "\"answer_bytes\": 4096, ");
  ASSERT_TRUE(standIn_.Configure(config));
  std::string answer;
  EXPECT_FALSE(Register(answer));
  EXPECT_TRUE(Contains(answer, "<Status>SUCCESS</Status>")) << answer;
  EXPECT_FALSE(Contains(answer, kFogKey)) << answer;
}

TEST_F(CertificateRegistration, ACertificateSignedBySecondHostKeyVerifies) {
  ScratchFolder otherFolder;
  WebServiceStandIn separatelySigning(otherFolder.Path(), true);
  ASSERT_TRUE(separatelySigning.Started()) << separatelySigning.Failure();
  std::string answer;
  std::string numericId, userType;
  EXPECT_FALSE(builder_.RegisterCertificate(login_, separatelySigning.Host(), WebServiceStandIn::kServicePath, 80,
                                            MsgBuilder::kTransportHttp, separatelySigning.PublicKeyText(), kUserName,
                                            kProof, numericId, userType, answer))
      << "the host that answered did not sign";

  std::string publicKey, possession, request, document, errorText;
  builder_.OwnKeys().GetPublicKey(publicKey);
  RSAModule::SignData(builder_.OwnKeys(), kProof, possession);
  MsgBuilder::BuildCertificateRegistration(login_, kUserName, kProof, publicKey, possession, request);
  ASSERT_EQ(builder_.SendWebRequest("test", separatelySigning.PublicKeyText(), separatelySigning.Host(),
                                    WebServiceStandIn::kServicePath, 80, request, document, errorText, 0),
            0)
      << errorText;
  MsgBuilder verifier(folder_.File("verifier.log"));
  AddHosts(verifier, {separatelySigning.PublicKeyText(), separatelySigning.SigningKeyText()});
  UserCertificate received;
  EXPECT_TRUE(UNPackAndVerifyCertificate(verifier, Base64Of(document), received));
  EXPECT_EQ(received.UserName, kUserName);
}

// A CERT_REQST payload is the document and its NUL, at most 10,000 bytes.
TEST_F(CertificateRegistration, ReceivedCertificatesAreCheckedUpToTenThousandBytes) {
  std::string answer;
  ASSERT_TRUE(Register(answer)) << answer;
  const size_t baseSize = builder_.MyCertificateDocument().size();
  MsgBuilder verifier(folder_.File("verifier.log"));
  AddHosts(verifier, {standIn_.PublicKeyText()});
  const struct {
    size_t payloadBytes;
    bool checked;
  } cases[] = {{10000, true}, {10001, false}};
  for (const auto& c : cases) {
    const std::string name = "Test User" + std::string(c.payloadBytes - 1 - baseSize, 'n');
    ASSERT_TRUE(standIn_.Configure(UserConfig(name)));
    ASSERT_TRUE(Register(answer)) << answer;
    std::string payload = builder_.MyCertificateDocument();
    ASSERT_EQ(payload.size() + 1, c.payloadBytes);
    payload.push_back('\0');
    UserCertificate received;
    std::string reply;
    uint32_t replyLength = 0;
    EXPECT_EQ(verifier.VerifyIncomingCertificate(reinterpret_cast<uint8_t*>(payload.data()),
                                                 static_cast<int32_t>(payload.size()), &received, reply,
                                                 replyLength),
              c.checked)
        << c.payloadBytes;
    EXPECT_EQ(reply, c.checked ? verifier.MyCertificateDocument() : " GetIncommingDataAsString FAIL ");
    EXPECT_EQ(received.FullName, c.checked ? name : "");
    IndexableMap contacts;
    EXPECT_EQ(verifier.VerifyPeerCertificate(contacts, reinterpret_cast<uint8_t*>(payload.data()),
                                             static_cast<int32_t>(payload.size()), &received, true),
              c.checked);
  }
}

}  // namespace
