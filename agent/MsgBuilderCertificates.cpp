// Certificate registration with the web service, and the checks of every
// certificate the client receives.

#include <cstdlib>

#include "agent/CertificateDocument.h"
#include "agent/MsgBuilder.h"
#include "agent/TemplateDocument.h"
#include "agent/records/NetworkContact.h"
#include "common/base/Base64.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"

namespace {

// A received certificate payload: the document and its NUL, within the limit.
bool IsCertificatePayload(const uint8_t* payload, int32_t length) {
  return payload != nullptr && length > 0 && length <= MsgBuilder::kMaxReceivedCertificate;
}

// Checks the document of a received payload (its last byte becomes NUL).
bool VerifyReceivedDocument(const MsgBuilder& builder, uint8_t* payload, int32_t length, UserCertificate& record) {
  payload[length - 1] = 0;
  std::string text;
  if (length > 1 && !Base64EncodeToString(payload, length - 1, text)) return false;
  return UNPackAndVerifyCertificate(builder, text, record);
}

}  // namespace

bool MsgBuilder::GenerateKeyPair() { return rsa_.GenerateKeyPair(kRSAKeyBits); }

void MsgBuilder::BuildCertificateRegistration(const LoginContext& login, const std::string& userName,
                                              const std::string& authenticationProof,
                                              const std::string& publicKeyText,
                                              const std::string& proofOfPossession, std::string& document) {
  const std::string requestName = "CertificateRegistration";
  PrintFromTemplate(CertificateRegistrationRequestTemplate, "Request",
                    {{"RequestName", requestName},
                     {"UserName", userName},
                     {"RSAPublicKey", publicKeyText},
                     {"AuthenticationProof", authenticationProof},
                     {"ProofOfKeyPossession", proofOfPossession},
                     {"AgentVersion", login.AgentVersion},
                     {"contractId", login.contractId},
                     {"siteId", login.siteIdArg},
                     {"terminalGroupId", login.terminalGroupId},
                     {"terminalGroupName", login.terminalGroupName},
                     {"terminalName", login.terminalName},
                     {"terminalId", login.terminalId},
                     {"recordingFlag", login.recordingFlag},
                     {"iNipData", login.iNipData}},
                    document);
}

bool MsgBuilder::RegisterCertificate(const LoginContext& login, const std::string& hostIp,
                                     const std::string& resourcePath, uint16_t port, int32_t transport,
                                     const std::string& hostPublicKey, const std::string& userName,
                                     const std::string& authenticationProof, std::string& numericId,
                                     std::string& userType, std::string& answer) {
  std::string publicKeyText;
  rsa_.GetPublicKey(publicKeyText);
  std::string proofOfPossession;
  RSAModule::SignData(rsa_, authenticationProof, proofOfPossession);
  return RegisterGenericCertificate(login, hostIp, resourcePath, port, transport, hostPublicKey, userName,
                                    authenticationProof, publicKeyText, proofOfPossession, numericId, userType,
                                    answer);
}

bool MsgBuilder::RegisterGenericCertificate(const LoginContext& login, const std::string& hostIp,
                                            const std::string& resourcePath, uint16_t port, int32_t transport,
                                            const std::string& hostPublicKey, const std::string& userName,
                                            const std::string& authenticationProof,
                                            const std::string& publicKeyText,
                                            const std::string& proofOfPossession, std::string& numericId,
                                            std::string& userType, std::string& answer) {
  std::string request;
  BuildCertificateRegistration(login, userName, authenticationProof, publicKeyText, proofOfPossession, request);
  std::string reply;
  std::string errorText;
  if (SendWebRequest("RegisterGenericCertificate", hostPublicKey, hostIp, resourcePath, port, request, reply,
                     errorText, transport) != 0) {
    answer = errorText;
    return false;
  }
  XmlDataParser parser;
  parser.Parse(reply);
  if (!parser.IsParsed()) {
    answer = WithoutTrafficFogKey(reply);
    return false;
  }
  std::string candidate;
  parser.Print(candidate);
  if (!AdoptOwnCertificate(candidate, hostPublicKey, userName, publicKeyText)) {
    answer = WithoutTrafficFogKey(reply);
    return false;
  }
  numericId = myCert_.UserNumIDText;
  userType = myCert_.UserTypeText;
  return true;
}

bool MsgBuilder::AdoptOwnCertificate(const std::string& document, const std::string& signerKey,
                                     const std::string& userName, const std::string& publicKeyText) {
  if (!ParseCertificate(document, signerKey, myCert_, userName, publicKeyText, true)) return false;
  myCertificateDocument_ = document;
  myCertificateText_.clear();
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(document.data()), static_cast<int>(document.size()),
                       myCertificateText_);
  return true;
}

bool MsgBuilder::ParseCertificate(const std::string& document, const std::string& signerKey,
                                  UserCertificate& record, const std::string& sentUserName,
                                  const std::string& sentPublicKey, bool ownRegistration) {
  std::string signature;
  if (!ReadCertificateDocument(document, record, signature)) return false;
  // The own certificate must certify the name and key that were sent.
  const bool carriesSentIdentity =
      !ownRegistration || (record.UserName == sentUserName && record.RSAKeyValueText == sentPublicKey);
  const std::string signedText = ownRegistration ? SignedCertificateText(record, sentUserName, sentPublicKey)
                                                 : SignedCertificateText(record, record.UserName,
                                                                         record.RSAKeyValueText);
  const bool accepted = record.RSAKeyValueText.size() >= kMinPublicKeyText && carriesSentIdentity &&
                        HasCertificateSyntax(record) &&
                        RSAModule::VerifyDataSignature(signerKey, signedText, signature);
  if (!accepted) record.Clear();
  return accepted;
}

bool UNPackAndVerifyCertificate(const MsgBuilder& builder, const std::string& certificateText,
                                UserCertificate& record) {
  if (certificateText.size() < 2) return false;
  std::string document;
  Base64DecodeToString(certificateText, document);
  if (document.empty()) return false;
  for (const HostDataSet& host : builder.WebServiceHosts()) {
    if (MsgBuilder::ParseCertificate(document, host.PublicKey, record, std::string(), std::string(), false)) {
      return true;
    }
  }
  return false;
}

void MsgBuilder::GetMyCertificateText(std::string& text, uint32_t& length) const {
  text = myCertificateDocument_;
  length = static_cast<uint32_t>(text.size() + 1);
}

bool MsgBuilder::VerifyIncomingCertificate(uint8_t* payload, int32_t length, UserCertificate* record,
                                           std::string& replyText, uint32_t& replyLength) const {
  if (!IsCertificatePayload(payload, length)) {
    replyText = " GetIncommingDataAsString FAIL ";
    return false;
  }
  if (record == nullptr) {
    replyText = " memory new FAIL ";
    return false;
  }
  if (!VerifyReceivedDocument(*this, payload, length, *record)) {
    replyText = " UNPackAndVerifyCertificate FAIL ";
    return false;
  }
  GetMyCertificateText(replyText, replyLength);
  return true;
}

bool MsgBuilder::VerifyPeerCertificate(IndexableMap& contacts, uint8_t* payload, int32_t length,
                                       UserCertificate* record, bool store) const {
  if (!IsCertificatePayload(payload, length) || record == nullptr) return false;
  if (!VerifyReceivedDocument(*this, payload, length, *record)) return false;
  if (store) StoreContactCertificate(contacts, record);
  return true;
}

void MsgBuilder::StoreContactCertificate(IndexableMap& contacts, const UserCertificate* record) {
  if (record == nullptr) return;
  const auto entry = contacts.find(static_cast<uint32_t>(std::strtoul(record->UserNumIDText.c_str(), nullptr, 10)));
  if (entry == contacts.end() || entry->second == nullptr) return;
  static_cast<NetworkContact*>(entry->second)->certificate.CopyFrom(record);
}

void MsgBuilder::CreateNewSessParticipantRequest(const std::string& userName, const std::string& displayName,
                                                 uint32_t numericId, uint32_t sessionId, const std::string& ip,
                                                 uint16_t port, std::string& document) {
  const std::string numericIdText = std::to_string(numericId);
  const std::string sessionIdText = std::to_string(sessionId);
  const std::string portText = std::to_string(port);
  PrintFromTemplate(UserDescriptorTemplate, "Request",
                    {{"UserName", userName},
                     {"UserNumID", numericIdText},
                     {"Name", displayName},
                     {"SessionID", sessionIdText},
                     {"IP", ip},
                     {"Port", portText}},
                    document);
}

bool RetrieveNewSessParticipantRequest(const std::string& document, std::string& userName, std::string& displayName,
                                       std::string& numericIdText, std::string& sessionIdText, std::string& ip,
                                       std::string& portText) {
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed()) return false;
  const std::pair<const char*, std::string*> fields[] = {{"UserName", &userName},   {"UserNumID", &numericIdText},
                                                         {"Name", &displayName},    {"SessionID", &sessionIdText},
                                                         {"IP", &ip},               {"Port", &portText}};
  for (const auto& [name, value] : fields) {
    value->clear();
    parser.GetValue(name, {}, *value, true);
  }
  return true;
}
