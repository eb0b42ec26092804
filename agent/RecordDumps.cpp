#include "agent/RecordDumps.h"

void DumpHostInfos(const HostDataSet& host, std::string& text) {
  text += "\n---------HOST INFOS------\n";
  text += "\n UserNumericID : " + std::to_string(static_cast<int32_t>(host.UserNumericID));
  text += "\n HostType : " + host.HostType;
  text += "\n HostMAC : " + host.HostMAC;
  text += "\n HostIP : " + host.HostIP;
  text += "\n HostPort : " + std::to_string(host.HostPort);
  text += "\n PublicKey : " + host.PublicKey;
  text += "\n Sock : " + std::to_string(host.Sock);
  text += "\n---------------\n";
}

void DumpCertificate(const UserCertificate& certificate, std::string& text) {
  text += "\n-----CERTIFICATE-----\n";
  text += "\n UserName : " + certificate.UserName;
  text += "\n Full-Name : " + certificate.FullName;
  text += "\n UserNumIDText : " + certificate.UserNumIDText;
  text += "\n UserTypeText : " + certificate.UserTypeText;
  text += "\n RSAKeyValueText : " + certificate.RSAKeyValueText;
  text += "\n UserLogintime : " + certificate.UserLogintime;
  text += "\n language : " + certificate.language;
  text += "\n Version : " + certificate.Version;
  text += "\n UserFeaturesCode : " + certificate.UserFeaturesCode;
  text += "\n vbhMode : " + certificate.vbhMode;
  text += "\n---------------\n";
}
