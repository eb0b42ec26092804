// A call's key exchange between two builders whose certificates one test
// service key signed: the request, the response, the sessions they open, and
// the refusals on the way.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/CertificateDocument.h"
#include "agent/ContactTable.h"
#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/xml/XmlDataParser.h"
#include "testsupport/OwnKeyPairTest.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/CertifiedTestIdentity.h"

namespace {

namespace names = envelope_names;

static_assert(sizeof kBusySessionPayload == 52);

constexpr uint32_t kSession = 4242;
constexpr uint32_t kCallerId = 1001;
constexpr uint32_t kCalleeId = 2002;

std::string Base64Text(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

std::string Decoded(const std::string& base64) {
  std::string text;
  Base64DecodeToString(base64, text);
  return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Child(const std::string& document, const char* root, const char* name) {
  XmlDataParser parser;
  parser.Parse(document);
  std::string value;
  parser.GetValue(name, {root}, value, false);
  return value;
}

// What the confirmation callback saw, and what it answers.
struct Prompt {
  int calls = 0;
  std::string userName, fullName, sessionId;
  bool take = true;
};

bool Confirm(const std::string& userName, const std::string& fullName, const std::string& sessionId, void* context) {
  auto* prompt = static_cast<Prompt*>(context);
  ++prompt->calls;
  prompt->userName = userName;
  prompt->fullName = fullName;
  prompt->sessionId = sessionId;
  return prompt->take;
}

// One side of a call: a builder with its own certified key pair and a
// contact table.
struct Side {
  Side(const std::string& logPath, const RSAModule& service, const std::string& serviceText, uint32_t id,
       const std::string& userName, const std::string& fullName, const std::string& type)
      : builder(logPath),
        certificate(CertifyForTest(builder, service, serviceText, id, userName, fullName, type)) {}
  ~Side() { ClearContacts(contacts); }

  // Files the other side as a contact with its certificate.
  void Know(const Side& other) { KnowForTest(contacts, other.certificate); }

  // Opens an envelope addressed to this side.
  std::string Open(const std::string& envelope) const {
    std::string document;
    EXPECT_TRUE(RetrieveOnFLYRequestMessage(builder.OwnKeys(), Bytes(envelope).data(),
                                            static_cast<int32_t>(envelope.size() + 1), document));
    return document;
  }
  // Wraps a document for this side, as a peer would send it.
  std::string WrapFor(const std::string& document) const {
    RequestInfos wrapping;
    wrapping.suite = kSessionSuite;
    std::string envelope;
    int32_t length = 0;
    EXPECT_TRUE(CreateOnFLYRequestMessage(certificate.RSAKeyValueText, wrapping, document, envelope, length));
    return envelope;
  }
  static std::vector<uint8_t> Bytes(const std::string& envelope) {
    std::vector<uint8_t> bytes(envelope.begin(), envelope.end());
    bytes.push_back(0);
    return bytes;
  }

  MsgBuilder builder;
  UserCertificate certificate;
  IndexableMap contacts;
};

// The suite's own key pair stands for the web service's, which signs the
// parties' certificates.
class PeerSession : public OwnKeyPairTest {
 protected:
  void SetUp() override { caller_.Know(callee_); }

  // The caller's enveloped request for the callee.
  std::string Request(uint32_t session = kSession) {
    uint32_t contactId = kCalleeId;
    std::string envelope, errorText;
    EXPECT_TRUE(caller_.builder.CreatePeerSessionRequest(kSessionSuite, caller_.contacts, contactId, session,
                                                          kSessionRequested, envelope, errorText))
        << errorText;
    EXPECT_EQ(contactId, kCalleeId);
    return envelope;
  }
  // The callee's handling of a request; the response envelope goes to `response`.
  int Answer(const std::string& request, std::string& response, std::string& errorText) {
    std::string sessionIdText;
    const std::vector<uint8_t> bytes = Side::Bytes(request);
    return callee_.builder.ProcessIncomSessionRequest(bytes.data(), static_cast<int32_t>(bytes.size()),
                                                      callee_.contacts, sessionIdText, nullptr, response,
                                                      errorText, &prompt_, Confirm);
  }
  int Deliver(const std::string& response) {
    const std::vector<uint8_t> bytes = Side::Bytes(response);
    uint32_t contactId = 0;
    std::string userName, fullName, sessionIdText;
    return caller_.builder.ProcessIncomSessionResponse(bytes.data(), static_cast<int32_t>(bytes.size()),
                                                       caller_.contacts, contactId, userName, fullName,
                                                       sessionIdText);
  }
  RequestInfos* Pending(uint32_t session = kSession) {
    NetworkContact* contact = static_cast<NetworkContact*>(caller_.contacts[kCalleeId]);
    const auto entry = contact->sessionRequests.find(session);
    return entry == contact->sessionRequests.end() ? nullptr : static_cast<RequestInfos*>(entry->second);
  }
  // A request document re-signed by the caller after `change`.
  std::string ResignedRequest(const std::string& envelope, void (*change)(RequestInfos&)) {
    RequestInfos record;
    EXPECT_TRUE(ParseRequestInfosXml(callee_.Open(envelope), record));
    change(record);
    std::string signature, document;
    RSAModule::SignData(caller_.builder.OwnKeys(), PeerRequestSignedText(record), signature);
    MsgBuilder::BuildPeerSessionRequest(record.UserNumIDText, record.CertficateProof, record.SessionIDText,
                                        record.suite, record.IVText, record.KeyText, record.ExtraInfosText,
                                        signature, document);
    return callee_.WrapFor(document);
  }

  ScratchFolder folder_;
  Side caller_{folder_.File("caller.log"), *own_, ownText_, kCallerId, "alice", "Alice Archer", "2"};
  Side callee_{folder_.File("callee.log"), *own_, ownText_, kCalleeId, "bob", "Bob Builder", "2"};
  Prompt prompt_;
};

TEST_F(PeerSession, AcceptedCallOpensOneSessionOnEachSide) {
  const std::string request = Request();
  const std::string document = callee_.Open(request);
  XmlDataParser parser;
  parser.Parse(document);
  DataSetList root;
  ASSERT_TRUE(parser.CollectDataSets({"Request"}, root, false));
  std::vector<std::string> children;
  for (const DataSetItem& item : root.front().items) children.push_back(item.Name);
  EXPECT_EQ(children, (std::vector<std::string>{"RequestName", "CertficateProof", "UserNumID", "SessionID",
                                                names::kSuite, names::kEncryptedIV, "Key", "ExtraInfos",
                                                names::kCheckDigest}));
  EXPECT_EQ(Child(document, "Request", "UserNumID"), "2002");
  EXPECT_EQ(Child(document, "Request", names::kSuite), "AES-CTR-128");
  const std::string extraInfos = Decoded(Child(document, "Request", "ExtraInfos"));
  EXPECT_EQ(Child(extraInfos, "Request", "FrontAppData"), "session_requested");
  EXPECT_EQ(Child(extraInfos, "Request", "Name"), callee_.certificate.FullName);
  EXPECT_EQ(Child(extraInfos, "Request", "TimeLeft"), "");

  std::string response, errorText;
  EXPECT_EQ(Answer(request, response, errorText), 1) << errorText;
  EXPECT_EQ(prompt_.calls, 1);
  EXPECT_EQ(prompt_.userName, "alice");
  EXPECT_EQ(prompt_.fullName, "Alice Archer");
  EXPECT_EQ(prompt_.sessionId, "4242");
  const std::string reply = caller_.Open(response);
  EXPECT_EQ(Child(reply, "Response", "Status"), "SUCCESS");
  EXPECT_EQ(Child(reply, "Response", "Key"), Pending()->KeyText);
  EXPECT_EQ(Deliver(response), 1);

  NetworkSession* mine = MsgBuilder::FindContactSession(caller_.contacts, kCalleeId, kSession);
  NetworkSession* theirs = MsgBuilder::FindContactSession(callee_.contacts, kCallerId, kSession);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  // Each side's message decrypts at the other, and the numbers never meet.
  for (int round = 0; round < 3; ++round) {
    for (auto [from, to, toContacts, senderId] :
         {std::tuple{mine, theirs, &callee_.contacts, kCallerId}, {theirs, mine, &caller_.contacts, kCalleeId}}) {
      const uint32_t number = from->NextMessageNumber(1);
      EXPECT_NE(number, 0u);
      const std::string plain = "media frame " + std::to_string(number);
      std::vector<uint8_t> wire(plain.size());
      ASSERT_TRUE(MsgBuilder::CryptWithSession(from, number, reinterpret_cast<const uint8_t*>(plain.data()),
                                               plain.size(), wire.data()));
      EXPECT_NE(std::string(wire.begin(), wire.end()), plain);
      auto* sender = static_cast<NetworkContact*>(toContacts->at(senderId));
      std::vector<uint8_t> opened(wire.size());
      ASSERT_TRUE(MsgBuilder::CryptWithContactSession(sender, kSession, number, wire.data(), wire.size(),
                                                      opened.data()));
      EXPECT_EQ(MsgBuilder::FindContactSession(*toContacts, senderId, kSession), to);
      EXPECT_EQ(std::string(opened.begin(), opened.end()), plain);
      EXPECT_EQ(sender->certificate.UserFeaturesCode, "5");
    }
  }
  EXPECT_NE(mine->highestOwnMessageNumber % 2, theirs->highestOwnMessageNumber % 2);
  // The recorder's description holds the session, unsealed and unsigned.
  const std::string& infos = static_cast<NetworkContact*>(callee_.contacts[kCallerId])->sessionInfos;
  EXPECT_EQ(Child(infos, "Request", "CertficateProof"), "voidcrt");
  EXPECT_EQ(Child(infos, "Request", "Key"), Pending()->KeyText);
}

TEST_F(PeerSession, RepeatedResponseKeepsTheOneSession) {
  std::string response, errorText;
  ASSERT_EQ(Answer(Request(), response, errorText), 1);
  EXPECT_EQ(Deliver(response), 1);
  EXPECT_EQ(Deliver(response), 1);
  EXPECT_EQ(MsgBuilder::CountContactSessions(caller_.contacts, kCalleeId), 1u);
}

TEST_F(PeerSession, DeclineIsASignedRefusalForThatSessionOnly) {
  prompt_.take = false;
  std::string response, errorText;
  EXPECT_EQ(Answer(Request(), response, errorText), 0);
  const std::string reply = caller_.Open(response);
  EXPECT_EQ(Child(reply, "Response", "Status"), "FAIL");
  EXPECT_EQ(Child(reply, "Response", "Key"), "");
  EXPECT_EQ(Deliver(response), -5);
  EXPECT_EQ(Deliver(caller_.WrapFor(Replace(reply, "<SessionID>4242<", "<SessionID>4243<"))), -1);
  EXPECT_EQ(MsgBuilder::CountContactSessions(caller_.contacts, kCalleeId), 0u);
  EXPECT_EQ(MsgBuilder::CountContactSessions(callee_.contacts, kCallerId), 0u);
}

TEST_F(PeerSession, ForgedOrBrokenRequestsAreNotOffered) {
  const std::string request = Request();
  const struct {
    const char* what;
    std::string envelope;
    const char* failure;
    const char* absent;
  } cases[] = {
      {"signed over another ExtraInfos",
       callee_.WrapFor(Replace(callee_.Open(request), Child(callee_.Open(request), "Request", "ExtraInfos"),
                               Base64Text("<Request><RequestName>ExtraInfos</RequestName></Request>"))),
       "\n FAILURE:::RSAModule::RSA_SHAVerifyString \n", nullptr},
      {"key text under 128 characters",
       ResignedRequest(request, [](RequestInfos& r) { r.KeyText = std::string(127, 'A'); }),
       "RetrieveSessionRequestInfos", "Decrypt_VerifySignature"},
      {"certificate from elsewhere",
       ResignedRequest(request, [](RequestInfos& r) { r.CertficateProof = Base64Text("<Response />"); }),
       "\n FAILURE:::ParseRequestInfosXml && UNPackAndVerifyCertificate \n", nullptr},
      {"not an envelope", "<Request />", "  Error::ProcessIncomSessionRequest::RetrieveOnFLYRequestMessage",
       nullptr},
      {"a digit moved from UserNumID to SessionID under the same signature",
       callee_.WrapFor(Replace(Replace(callee_.Open(request), "<UserNumID>2002<", "<UserNumID>200<"),
                               "<SessionID>4242<", "<SessionID>24242<")),
       "\n FAILURE:::UserNumID names another user \n", nullptr},
      {"addressed to another user", ResignedRequest(request, [](RequestInfos& r) { r.UserNumIDText = "2003"; }),
       "\n FAILURE:::UserNumID names another user \n", nullptr},
  };
  for (const auto& c : cases) {
    std::string response, errorText;
    EXPECT_EQ(Answer(c.envelope, response, errorText), -1) << c.what;
    EXPECT_NE(errorText.find(c.failure), std::string::npos) << c.what << ": " << errorText;
    if (c.absent != nullptr) {
      EXPECT_EQ(errorText.find(c.absent), std::string::npos) << c.what;
    }
    EXPECT_EQ(response, "") << c.what;
  }
  EXPECT_EQ(prompt_.calls, 0);
  EXPECT_EQ(callee_.contacts.size(), 0u);
}

TEST_F(PeerSession, ResponsesThatDoNotAnswerThePendingRequestOpenNothing) {
  const std::string request = Request();
  const std::string pendingKey = Pending()->KeyText;
  std::string altered = pendingKey;
  altered[0] = altered[0] == 'A' ? 'B' : 'A';
  std::string oneCharacterOff, neverRequested, unsigned_;
  // The callee signs a key one character off, over the secret both hold.
  callee_.builder.BuildPeerSessionResponse("SUCCESS", "4242", altered, "2002", pendingKey, oneCharacterOff);
  callee_.builder.BuildPeerSessionResponse("SUCCESS", "999", pendingKey, "2002", pendingKey, neverRequested);
  // Anyone else's signature.
  caller_.builder.BuildPeerSessionResponse("SUCCESS", "4242", pendingKey, "2002", pendingKey, unsigned_);
  for (const std::string& document : {oneCharacterOff, neverRequested, unsigned_}) {
    EXPECT_EQ(Deliver(caller_.WrapFor(document)), -1) << document;
  }
  EXPECT_EQ(Deliver(request), -1);  // a request is no response
  EXPECT_EQ(MsgBuilder::CountContactSessions(caller_.contacts, kCalleeId), 0u);
}

TEST_F(PeerSession, CopyOfAnAnsweredRequestIsRefusedButANewRequestRingsAgain) {
  prompt_.take = false;
  const std::string request = Request();
  std::string response, errorText;
  EXPECT_EQ(Answer(request, response, errorText), 0);
  std::string copyResponse, copyError;
  EXPECT_EQ(Answer(request, copyResponse, copyError), -1);
  EXPECT_NE(copyError.find("RepeatedRequest"), std::string::npos) << copyError;
  EXPECT_EQ(copyResponse, "");
  EXPECT_EQ(prompt_.calls, 1);

  // The caller's pending request expires; a new one for the same session id
  // carries a new IV and is offered.
  Pending()->startTime -= RequestInfos::kLifetimeSeconds + 1;
  prompt_.take = true;
  std::string again, againError;
  EXPECT_EQ(Answer(Request(), again, againError), 1) << againError;
  EXPECT_EQ(prompt_.calls, 2);

  // A new login forgets the requests of the last.
  EXPECT_GT(callee_.builder.SeenRequestCount(), 0u);
  callee_.builder.ClearLoginIdentity();
  EXPECT_EQ(callee_.builder.SeenRequestCount(), 0u);
}

// The signed text joins IV and key without a separator, so the caller can
// move the IV's last "=" to the front of the key and keep the signature: the
// key still opens, the IV still decodes to the same bytes. The callee must
// know the re-cut copy for the request it already answered.
TEST_F(PeerSession, ARecutCopyOfAnAnsweredRequestIsRefused) {
  prompt_.take = false;
  const std::string request = Request();
  RequestInfos record;
  ASSERT_TRUE(ParseRequestInfosXml(callee_.Open(request), record));
  ASSERT_EQ(record.IVText.back(), '=');
  const std::string signedText = PeerRequestSignedText(record);
  record.IVText.pop_back();
  record.KeyText.insert(0, "=");
  ASSERT_EQ(PeerRequestSignedText(record), signedText);
  std::string document;
  MsgBuilder::BuildPeerSessionRequest(record.UserNumIDText, record.CertficateProof, record.SessionIDText,
                                      record.suite, record.IVText, record.KeyText, record.ExtraInfosText,
                                      record.digest, document);
  const std::string recut = callee_.WrapFor(document);

  std::string response, errorText;
  EXPECT_EQ(Answer(recut, response, errorText), 0) << "the re-cut copy verifies: " << errorText;
  for (const std::string& copy : {request, recut}) {
    std::string copyResponse, copyError;
    EXPECT_EQ(Answer(copy, copyResponse, copyError), -1);
    EXPECT_NE(copyError.find("RepeatedRequest"), std::string::npos) << copyError;
    EXPECT_EQ(copyResponse, "");
  }
  EXPECT_EQ(prompt_.calls, 1);
}

TEST_F(PeerSession, RequestForAPendingSessionIsRefusedAndNothingLeaks) {
  Request();
  RequestInfos* pending = Pending();
  const std::string key = pending->KeyText;
  const std::string iv = pending->IVText;
  uint32_t contactId = kCalleeId;
  std::string envelope, errorText;
  EXPECT_FALSE(caller_.builder.CreatePeerSessionRequest(kSessionSuite, caller_.contacts, contactId, kSession,
                                                         kSessionRequested, envelope, errorText));
  EXPECT_EQ(envelope, "");
  EXPECT_NE(errorText, "");
  EXPECT_EQ(Pending(), pending);
  EXPECT_EQ(pending->KeyText, key);
  EXPECT_EQ(pending->IVText, iv);

  uint32_t stranger = 7777;
  std::string strangerError;
  EXPECT_FALSE(caller_.builder.CreatePeerSessionRequest(kSessionSuite, caller_.contacts, stranger, kSession,
                                                         kSessionRequested, envelope, strangerError));
  EXPECT_EQ(strangerError, "....NOT IN CONTACT LIST....");
}

TEST_F(PeerSession, CipherNeedsAReadySessionAndANumber) {
  std::string response, errorText;
  ASSERT_EQ(Answer(Request(), response, errorText), 1);
  ASSERT_EQ(Deliver(response), 1);
  NetworkSession* session = MsgBuilder::FindContactSession(caller_.contacts, kCalleeId, kSession);
  NetworkContact* contact = static_cast<NetworkContact*>(caller_.contacts[kCalleeId]);
  const uint8_t input[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t output[8];
  std::memset(output, 0xEE, sizeof output);
  EXPECT_FALSE(MsgBuilder::CryptWithSession(session, 0, input, sizeof input, output));
  EXPECT_FALSE(MsgBuilder::CryptWithContactSession(contact, kSession, 0, input, sizeof input, output));
  EXPECT_FALSE(MsgBuilder::CryptWithContactSession(contact, kSession + 1, 2, input, sizeof input, output));
  EXPECT_FALSE(MsgBuilder::CryptWithSession(nullptr, 2, input, sizeof input, output));
  session->Release();
  EXPECT_FALSE(MsgBuilder::CryptWithSession(session, 2, input, sizeof input, output));
  EXPECT_FALSE(MsgBuilder::CryptWithContactSession(contact, kSession, 2, input, sizeof input, output));
  for (uint8_t byte : output) EXPECT_EQ(byte, 0xEE);
}

TEST_F(PeerSession, IdleSessionIsGoneAtTheNextCount) {
  std::string response, errorText;
  ASSERT_EQ(Answer(Request(), response, errorText), 1);
  NetworkSession* session = MsgBuilder::TouchContactSession(callee_.contacts, kCallerId, kSession);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(MsgBuilder::FindSessionInContacts(callee_.contacts, kSession), session);
  session->activityMs -= 29900;
  EXPECT_EQ(MsgBuilder::CountContactSessions(callee_.contacts, kCallerId), 1u);
  session->activityMs -= 1100;
  EXPECT_EQ(MsgBuilder::CountContactSessions(callee_.contacts, kCallerId), 0u);
  EXPECT_EQ(MsgBuilder::CountContactSessions(callee_.contacts, 99), 0u);
}

TEST(PeerSessionDocuments, ExtraInfosTimeLeft) {
  const struct {
    const char* timeLeft;
    uint32_t expected;
  } cases[] = {{"", 0}, {"75", 75}, {"x", 0}, {"4294967295", 4294967295u}};
  for (const auto& c : cases) {
    std::string document, name, frontApp;
    MsgBuilder::BuildExtraInfos("Qm9i", c.timeLeft, "sess_multi_req", document);
    uint32_t timeLeft = 99;
    ASSERT_TRUE(MsgBuilder::ParseExtraInfos(document, name, timeLeft, frontApp));
    EXPECT_EQ(timeLeft, c.expected) << c.timeLeft;
    EXPECT_EQ(name, "Qm9i");
    EXPECT_EQ(frontApp, "sess_multi_req");
  }
  std::string name, frontApp;
  uint32_t timeLeft = 99;
  EXPECT_TRUE(MsgBuilder::ParseExtraInfos(
      "<Request><RequestName>ExtraInfos</RequestName><Name>n</Name></Request>", name, timeLeft, frontApp));
  EXPECT_EQ(timeLeft, 0u);
  EXPECT_FALSE(MsgBuilder::ParseExtraInfos("<Request>", name, timeLeft, frontApp));
}

TEST(PeerSessionDocuments, ResponseSignedTextEndsWithTheSecretEvenWhenKeyIsEmpty) {
  EXPECT_EQ(PeerResponseSignedText("FAIL", "4242", "", "2002", "c2VjcmV0"), "PeerSessionResponseFAIL42422002c2VjcmV0");
  RequestInfos r;
  r.CertficateProof = "P";
  r.UserNumIDText = "2";
  r.SessionIDText = "3";
  r.suite = "S";
  r.IVText = "I";
  r.KeyText = "K";
  r.ExtraInfosText = "E";
  EXPECT_EQ(PeerRequestSignedText(r), "PeerSessionRequestP23SIKE");
}

}  // namespace
