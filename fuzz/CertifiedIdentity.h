#pragma once
// For fuzz targets: a stand-in for the web service's key, which certifies the
// key pairs of the users a target plays, once per process, so that inputs
// meet genuine certificates without generating keys.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "agent/CertificateDocument.h"
#include "agent/MsgBuilder.h"
#include "agent/records/UserCertificate.h"
#include "common/base/Base64.h"
#include "common/crypto/RSAModule.h"
#include "common/xml/XmlDataParser.h"

struct ServiceKey {
  ServiceKey() {
    if (!key.GenerateKeyPair(kRSAKeyBits)) std::abort();
    key.GetPublicKey(text);
  }
  RSAModule key;
  std::string text;
};

// A user's certificate and the registration answer that carries it.
struct CertifiedIdentity {
  UserCertificate certificate;
  std::string answer;
};

// Makes the builder the service's web host and gives it the identity.
inline void AdoptIdentity(MsgBuilder& builder, const ServiceKey& service, const CertifiedIdentity& identity) {
  builder.AddWebServiceHost("22", 1, "MAC", "127.0.0.1", 80, service.text, "", "/");
  if (!builder.AdoptOwnCertificate(identity.answer, service.text, identity.certificate.UserName,
                                   identity.certificate.RSAKeyValueText)) {
    std::abort();
  }
}

// Gives the builder a new key pair and a certificate of the service for it.
inline CertifiedIdentity Certify(MsgBuilder& builder, const ServiceKey& service, uint32_t id,
                                 const std::string& userName, const std::string& fullName) {
  if (!builder.GenerateKeyPair()) std::abort();
  CertifiedIdentity identity;
  UserCertificate& c = identity.certificate;
  c.UserName = userName;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(fullName.data()), static_cast<int>(fullName.size()),
                       c.FullName);
  c.UserNumIDText = std::to_string(id);
  builder.OwnKeys().GetPublicKey(c.RSAKeyValueText);
  c.UserLogintime = "1700000000";
  c.FogKey = "fog-" + userName;
  c.UserTypeText = "2";
  c.language = "en";
  c.Version = "Vistrel 1.0|osx";
  c.UserFeaturesCode = "5";
  c.vbhMode = "0";
  std::string signature;
  RSAModule::SignData(service.key, SignedCertificateText(c, c.UserName, c.RSAKeyValueText), signature);
  XmlDataParser parser;
  parser.Parse("<Response version=\"0.1\"></Response>");
  const std::pair<const char*, const std::string*> fields[] = {
      {"UserName", &c.UserName},         {"Name", &c.FullName},
      {"UserNumID", &c.UserNumIDText},   {"RSAPublicKey", &c.RSAKeyValueText},
      {"CertificateUserLoginTime", &c.UserLogintime}, {"TrafficFogKey", &c.FogKey},
      {"TypeOfUser", &c.UserTypeText},   {"Language", &c.language},
      {"AgentVersion", &c.Version},      {"UserFeaturesCode", &c.UserFeaturesCode},
      {"vbhMode", &c.vbhMode},           {"CertificateSignature", &signature}};
  parser.AddElement({"Response"}, "Status", "SUCCESS");
  for (const auto& [name, value] : fields) parser.AddElement({"Response"}, name, *value);
  parser.Print(identity.answer);
  AdoptIdentity(builder, service, identity);
  return identity;
}
