#include "agent/PeerSessionDocuments.h"

#include "agent/MsgBuilder.h"
#include "agent/SecureEnvelope.h"
#include "agent/TemplateDocument.h"
#include "common/base/TextHelpers.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"

namespace {

namespace names = envelope_names;

constexpr const char* kExtraInfosName = "ExtraInfos";

struct ReadField {
  const char* name;
  std::string RequestInfos::*field;
};

// The request's children in document order.
const ReadField kRequestFields[] = {
    {"RequestName", &RequestInfos::RequestName},
    {"CertficateProof", &RequestInfos::CertficateProof},
    {"UserNumID", &RequestInfos::UserNumIDText},
    {"SessionID", &RequestInfos::SessionIDText},
    {names::kSuite, &RequestInfos::suite},
    {names::kEncryptedIV, &RequestInfos::IVText},
    {"Key", &RequestInfos::KeyText},
    {kExtraInfosName, &RequestInfos::ExtraInfosText},
    {names::kCheckDigest, &RequestInfos::digest},
};

const ReadField kResponseFields[] = {
    {"RequestName", &RequestInfos::RequestName}, {"Status", &RequestInfos::StatusText},
    {"SessionID", &RequestInfos::SessionIDText}, {"Key", &RequestInfos::KeyText},
    {"UserNumID", &RequestInfos::UserNumIDText}, {names::kCheckDigest, &RequestInfos::digest},
};

template <size_t N>
void ReadFields(XmlDataParser& parser, const char* root, const ReadField (&fields)[N], RequestInfos& record) {
  for (const ReadField& field : fields) {
    std::string& value = record.*field.field;
    value.clear();
    parser.GetValue(field.name, {root}, value, false);
  }
}

}  // namespace

std::string PeerRequestSignedText(const RequestInfos& record) {
  return kPeerSessionRequestName + record.CertficateProof + record.UserNumIDText + record.SessionIDText +
         record.suite + record.IVText + record.KeyText + record.ExtraInfosText;
}

std::string PeerResponseSignedText(const std::string& status, const std::string& sessionId, const std::string& key,
                                   const std::string& userNumId, const std::string& secret) {
  return kPeerSessionResponseName + status + sessionId + key + userNumId + secret;
}

bool ParseRequestInfosXml(const std::string& document, RequestInfos& record) {
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed()) return false;
  ReadFields(parser, "Request", kRequestFields, record);
  record.SessionID = 0;
  return ValidateSecureEnvelope(record, kPeerSessionRequestName);
}

bool ParseResponseInfosXml(const std::string& document, RequestInfos& record) {
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed() || parser.FindElement({"Response", "Status"}) == nullptr) return false;
  ReadFields(parser, "Response", kResponseFields, record);
  record.SessionID = 0;
  return ValidateSecureEnvelope(record, kPeerSessionResponseName);
}

void MsgBuilder::BuildPeerSessionRequest(const std::string& userNumId, const std::string& certificateProof,
                                         const std::string& sessionId, const std::string& suite,
                                         const std::string& iv, const std::string& key,
                                         const std::string& extraInfos, const std::string& signature,
                                         std::string& document) {
  const std::string requestName = kPeerSessionRequestName;
  PrintFromTemplate(PeerSessionRequestTemplate, "Request",
                    {{"RequestName", requestName},
                     {"CertficateProof", certificateProof},
                     {"UserNumID", userNumId},
                     {"SessionID", sessionId},
                     {names::kSuite, suite},
                     {names::kEncryptedIV, iv},
                     {"Key", key},
                     {kExtraInfosName, extraInfos},
                     {names::kCheckDigest, signature}},
                    document);
}

void MsgBuilder::BuildPeerSessionResponse(const std::string& status, const std::string& sessionId, std::string key,
                                          const std::string& userNumId, const std::string& secret,
                                          std::string& document) const {
  if (status != kSessionAccepted) key.clear();
  std::string signature;
  RSAModule::SignData(rsa_, PeerResponseSignedText(status, sessionId, key, userNumId, secret), signature);
  const std::string requestName = kPeerSessionResponseName;
  PrintFromTemplate(PeerSessionResponseTemplate, "Response",
                    {{"RequestName", requestName},
                     {"Status", status},
                     {"SessionID", sessionId},
                     {"Key", key},
                     {"UserNumID", userNumId},
                     {names::kCheckDigest, signature}},
                    document);
}

void MsgBuilder::BuildExtraInfos(const std::string& name, const std::string& timeLeft,
                                 const std::string& frontAppData, std::string& document) {
  const std::string requestName = kExtraInfosName;
  PrintFromTemplate(ExtraInfosTemplate, "Request",
                    {{"RequestName", requestName}, {"FrontAppData", frontAppData}, {"Name", name},
                     {"TimeLeft", timeLeft}},
                    document);
}

bool MsgBuilder::ParseExtraInfos(const std::string& document, std::string& name, uint32_t& timeLeft,
                                 std::string& frontAppData) {
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed()) return false;
  std::string timeLeftText;
  for (auto [field, value] : {std::pair<const char*, std::string*>{"FrontAppData", &frontAppData},
                              {"Name", &name},
                              {"TimeLeft", &timeLeftText}}) {
    value->clear();
    parser.GetValue(field, {"Request"}, *value, false);
  }
  timeLeft = IsNonZeroDecimal(timeLeftText) ? LeadingDecimal(timeLeftText) : 0;
  return true;
}
