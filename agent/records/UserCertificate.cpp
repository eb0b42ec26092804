#include "agent/records/UserCertificate.h"

void UserCertificate::Clear() {
  const std::string keptLanguage = language;
  const std::string keptFeatures = UserFeaturesCode;
  *this = UserCertificate();
  language = keptLanguage;
  UserFeaturesCode = keptFeatures;
}

void UserCertificate::CopyFrom(const UserCertificate* source) {
  if (source != nullptr) *this = *source;
}
