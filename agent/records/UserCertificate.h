#pragma once
// A user's certificate as the web service returns it, field by field.

#include <string>

struct UserCertificate {
  // Empties every field except `language` and `UserFeaturesCode`.
  void Clear();
  // Copies all eleven fields; a null source changes nothing.
  void CopyFrom(const UserCertificate* source);
  // An administrator's certificate: its user type, read as a decimal number,
  // is 3 or more.
  bool IsAdministrator() const;

  std::string UserName;
  std::string FullName;
  std::string UserNumIDText;
  std::string UserTypeText;
  std::string RSAKeyValueText;
  std::string UserLogintime;
  std::string FogKey;  // the TrafficFogKey: never logged
  std::string language;
  std::string Version;
  std::string UserFeaturesCode;
  std::string vbhMode;
};
