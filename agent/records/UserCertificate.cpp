#include "agent/records/UserCertificate.h"

#include "common/base/TextHelpers.h"

namespace {

constexpr uint32_t kAdministratorType = 3;

}  // namespace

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

bool UserCertificate::IsAdministrator() const { return LeadingDecimal(UserTypeText) >= kAdministratorType; }
