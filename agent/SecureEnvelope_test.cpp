#include "agent/SecureEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base/Settings.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"
#include "testsupport/OwnKeyPairTest.h"

namespace {

namespace names = envelope_names;

static_assert(std::char_traits<char>::length(names::kMarker) == 21);
static_assert(std::char_traits<char>::length(names::kSuite) == 17);
static_assert(std::char_traits<char>::length(names::kEncryptedIV) == 24);
static_assert(std::char_traits<char>::length(names::kEncryptedKey) == 19);
static_assert(std::char_traits<char>::length(names::kEncryptedBody) == 19);
static_assert(std::char_traits<char>::length(names::kCheckDigest) == 21);
static_assert(std::char_traits<char>::length(kSecureEnvelopeRootName) == 19);

class SecureEnvelope : public OwnKeyPairTest {
 protected:
  static std::string Wrap(const std::string& suite, const std::string& document) {
    RequestInfos record;
    record.suite = suite;
    std::string envelope;
    int32_t length = 0;
    EXPECT_TRUE(CreateOnFLYRequestMessage(ownText_, record, document, envelope, length));
    EXPECT_EQ(length, static_cast<int32_t>(envelope.size()) + 1);
    return envelope;
  }
  // Unwraps the text as a datagram carries it: `totalLength` bytes, the last
  // one the sender's NUL, blanks filling the gap.
  static bool Unwrap(const std::string& envelope, std::string& document, size_t totalLength = 0) {
    std::string bytes = envelope;
    if (totalLength > 0) bytes.resize(totalLength - 1, ' ');
    bytes.push_back('\0');
    return RetrieveOnFLYRequestMessage(*own_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size()), document);
  }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  static std::string ChildText(const std::string& envelope, const char* name) {
    XmlDataParser parser;
    parser.Parse(envelope);
    std::string text;
    parser.GetValue(name, {}, text, true);
    return text;
  }

};

TEST_F(SecureEnvelope, HasItsRootAndSixChildrenInOrder) {
  const std::string envelope = Wrap("AES-CTR-128", "<Request />");
  XmlDataParser parser;
  parser.Parse(envelope);
  DataSetList root;
  ASSERT_TRUE(parser.CollectDataSets({kSecureEnvelopeRootName}, root, false));
  std::vector<std::string> children;
  for (const DataSetItem& item : root.front().items) children.push_back(item.Name);
  EXPECT_EQ(children, (std::vector<std::string>{names::kRequestName, names::kSuite, names::kEncryptedIV,
                                                names::kEncryptedKey, names::kEncryptedBody, names::kCheckDigest}));
  EXPECT_EQ(ChildText(envelope, names::kRequestName), names::kMarker);
  EXPECT_EQ(ChildText(envelope, names::kSuite), "AES-CTR-128");
  EXPECT_EQ(envelope.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n", 0), 0u);
}

TEST_F(SecureEnvelope, RoundTripsWithThePeerAndTheWebSuite) {
  for (const std::string& suite : {std::string("AES-CTR-128"), settings::WebSuiteId()}) {
    const std::string document = "<?xml version=\"1.0\" ?><Request><Text>  kept  </Text></Request>";
    std::string opened;
    ASSERT_TRUE(Unwrap(Wrap(suite, document), opened)) << suite;
    EXPECT_EQ(opened, document) << suite;
  }
}

TEST_F(SecureEnvelope, ReadsUpToTenThousandBytes) {
  const std::string envelope = Wrap("AES-CTR-128", "short");
  ASSERT_LT(envelope.size(), 10000u);
  struct Case {
    size_t totalLength;
    bool opened;
  };
  for (const Case& c : {Case{10000, true}, Case{10001, false}}) {
    std::string document = "untouched";
    EXPECT_EQ(Unwrap(envelope, document, c.totalLength), c.opened) << c.totalLength;
    EXPECT_EQ(document, c.opened ? "short" : "untouched") << c.totalLength;
  }
  std::string document = "untouched";
  EXPECT_FALSE(RetrieveOnFLYRequestMessage(*own_, reinterpret_cast<const uint8_t*>(envelope.data()), 0, document));
  EXPECT_FALSE(RetrieveOnFLYRequestMessage(*own_, reinterpret_cast<const uint8_t*>(envelope.data()), -5, document));
  EXPECT_EQ(document, "untouched");
}

// The form is what can be seen without the private key: a changed digest or
// swapped parts show only when the envelope is opened.
TEST_F(SecureEnvelope, ChangedPartsAreRefusedAndTheRootNameIsNotChecked) {
  const std::string envelope = Wrap(settings::WebSuiteId(), "document");
  const std::string digest = ChildText(envelope, names::kCheckDigest);
  std::string digestOff = digest;
  digestOff[5] = digestOff[5] == 'A' ? 'B' : 'A';
  const std::string iv = ChildText(envelope, names::kEncryptedIV);
  const std::string key = ChildText(envelope, names::kEncryptedKey);
  struct Case {
    const char* what;
    std::string text;
    bool formed;
    bool opened;
  };
  const Case cases[] = {
      {"another root name",
       Replace(Replace(envelope, std::string("<") + kSecureEnvelopeRootName, "<OtherRoot"),
               std::string("</") + kSecureEnvelopeRootName, "</OtherRoot"),
       true, true},
      {"digest one character off", Replace(envelope, digest, digestOff), true, false},
      {"unknown suite", Replace(envelope, settings::WebSuiteId(), "AES-CTR-512"), false, false},
      {"IV text replaced by the key text", Replace(envelope, iv, key), true, false},
      {"key text replaced by the IV text", Replace(envelope, key, iv), true, false},
      {"another marker", Replace(envelope, names::kMarker, "PeerSessionRequest"), false, false},
      {"digest missing", Replace(envelope, digest, ""), false, false},
      {"not XML", envelope.substr(0, envelope.size() / 2), false, false},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.text + '\0';
    EXPECT_EQ(HasSecureEnvelopeForm(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())),
              c.formed)
        << c.what;
    std::string document = "untouched";
    EXPECT_EQ(Unwrap(c.text, document), c.opened) << c.what;
    EXPECT_EQ(document, c.opened ? "document" : "untouched") << c.what;
  }
}

TEST(SecureEnvelopeKinds, EachKindNeedsItsOwnParts) {
  RequestInfos request;
  request.RequestName = "PeerSessionRequest";
  request.suite = "AES-CTR-128";
  request.UserNumIDText = "42";
  request.SessionIDText = "4294967295";
  request.IVText = "aXY=";
  request.KeyText = "a2V5";
  request.digest = "ZA==";
  request.CertficateProof = "cHJvb2Y=";
  RequestInfos response;
  response.RequestName = "PeerSessionResponse";
  response.UserNumIDText = "42";
  response.SessionIDText = "7";
  response.digest = "ZA==";

  struct Case {
    const char* what;
    RequestInfos record;
    std::string kind;
    bool valid;
  };
  std::vector<Case> cases = {{"request", request, "PeerSessionRequest", true},
                             {"response", response, "PeerSessionResponse", true},
                             {"request read as a response", request, "PeerSessionResponse", false},
                             {"unknown kind", request, "SomethingElse", false}};
  auto variant = [&](const char* what, const RequestInfos& base, const std::string& kind, auto change) {
    Case c{what, base, kind, false};
    change(c.record);
    cases.push_back(c);
  };
  variant("request with id 0", request, "PeerSessionRequest", [](RequestInfos& r) { r.UserNumIDText = "0"; });
  variant("request with id 12a", request, "PeerSessionRequest", [](RequestInfos& r) { r.UserNumIDText = "12a"; });
  variant("request with session beyond 32 bits", request, "PeerSessionRequest",
          [](RequestInfos& r) { r.SessionIDText = "4294967296"; });
  variant("request with signed id", request, "PeerSessionRequest", [](RequestInfos& r) { r.UserNumIDText = "+42"; });
  variant("request without proof", request, "PeerSessionRequest", [](RequestInfos& r) { r.CertficateProof.clear(); });
  variant("request with unknown suite", request, "PeerSessionRequest", [](RequestInfos& r) { r.suite = "x"; });
  variant("response without digest", response, "PeerSessionResponse", [](RequestInfos& r) { r.digest.clear(); });
  variant("response without session", response, "PeerSessionResponse", [](RequestInfos& r) { r.SessionIDText.clear(); });
  for (const Case& c : cases) EXPECT_EQ(ValidateSecureEnvelope(c.record, c.kind), c.valid) << c.what;
}

}  // namespace
