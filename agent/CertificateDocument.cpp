#include "agent/CertificateDocument.h"

#include <algorithm>

#include "common/base/TextHelpers.h"
#include "common/xml/XmlElementRedaction.h"

namespace {

struct FieldName {
  const char* element;
  std::string UserCertificate::*field;
};

// Document order; "vbhMode" is the one field the signature leaves out.
constexpr FieldName kFields[] = {
    {"UserName", &UserCertificate::UserName},
    {"Name", &UserCertificate::FullName},
    {"UserNumID", &UserCertificate::UserNumIDText},
    {"RSAPublicKey", &UserCertificate::RSAKeyValueText},
    {"CertificateUserLoginTime", &UserCertificate::UserLogintime},
    {"TrafficFogKey", &UserCertificate::FogKey},
    {"TypeOfUser", &UserCertificate::UserTypeText},
    {"Language", &UserCertificate::language},
    {"AgentVersion", &UserCertificate::Version},
    {"UserFeaturesCode", &UserCertificate::UserFeaturesCode},
    {"vbhMode", &UserCertificate::vbhMode},
};

bool IsKnownUserType(const std::string& type) {
  return std::any_of(std::begin(kKnownUserTypes), std::end(kKnownUserTypes),
                     [&](const char* known) { return type == known; });
}

}  // namespace

void ReadCertificateFields(XmlDataParser& parser, UserCertificate& record) {
  for (const FieldName& name : kFields) {
    std::string& value = record.*name.field;
    value.clear();
    parser.GetValue(name.element, {}, value, true);
  }
}

bool ReadCertificateDocument(const std::string& document, UserCertificate& record, std::string& signature) {
  XmlDataParser parser;
  parser.Parse(document);
  std::string status;
  parser.GetValue("Status", {}, status, true);
  if (!parser.IsParsed() || status != "SUCCESS") return false;
  ReadCertificateFields(parser, record);
  signature.clear();
  parser.GetValue("CertificateSignature", {}, signature, true);
  return true;
}

bool HasCertificateForm(const std::string& document) {
  UserCertificate record;
  std::string signature;
  return ReadCertificateDocument(document, record, signature) && !signature.empty() &&
         record.RSAKeyValueText.size() >= kMinPublicKeyText && HasCertificateSyntax(record);
}

std::string SignedCertificateText(const UserCertificate& record, const std::string& userName,
                                  const std::string& publicKeyText) {
  return userName + record.FullName + record.UserNumIDText + publicKeyText + record.UserLogintime + record.FogKey +
         record.UserTypeText + record.language + record.Version + record.UserFeaturesCode;
}

bool HasCertificateSyntax(const UserCertificate& record) {
  return IsNonZeroDecimal(record.UserNumIDText) && IsKnownUserType(record.UserTypeText);
}

std::string WithoutTrafficFogKey(const std::string& document) {
  XmlDataParser checked;
  checked.Parse(document);
  if (!checked.IsParsed()) {
    // Cut before the tag that first names the key, however it is spelled.
    const size_t name = document.find("TrafficFogKey");
    if (name == std::string::npos) return document;
    const size_t tag = document.rfind('<', name);
    return document.substr(0, tag == std::string::npos ? name : tag);
  }
  return BlankElementText(document, "TrafficFogKey");
}
