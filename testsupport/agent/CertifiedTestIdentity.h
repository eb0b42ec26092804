#pragma once
// For tests of calls: a builder's own identity as the web service would
// certify it, signed by a key that the test holds, and the other side filed
// as a contact with its certificate.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "agent/CertificateDocument.h"
#include "agent/ContactTable.h"
#include "agent/MsgBuilder.h"
#include "agent/records/UserCertificate.h"
#include "common/base/Base64.h"
#include "common/crypto/RSAModule.h"

// The certificate registration answer that carries `c` with `signature`.
inline std::string CertificateAnswerForTest(const UserCertificate& c, const std::string& signature) {
  return "<Response version=\"0.1\"><RequestName>CertificateRegistration</RequestName><Status>SUCCESS</Status>"
         "<UserName>" + c.UserName + "</UserName><Name>" + c.FullName + "</Name><UserNumID>" + c.UserNumIDText +
         "</UserNumID><RSAPublicKey>" + c.RSAKeyValueText + "</RSAPublicKey><CertificateUserLoginTime>" +
         c.UserLogintime + "</CertificateUserLoginTime><TrafficFogKey>" + c.FogKey + "</TrafficFogKey><TypeOfUser>" +
         c.UserTypeText + "</TypeOfUser><Language>" + c.language + "</Language><AgentVersion>" + c.Version +
         "</AgentVersion><UserFeaturesCode>" + c.UserFeaturesCode + "</UserFeaturesCode><vbhMode>" + c.vbhMode +
         "</vbhMode><CertificateSignature>" + signature + "</CertificateSignature></Response>";
}

// Gives `builder` a fresh key pair and a certificate that `service` signed,
// with the service as its web-service host; returns the certificate.
inline UserCertificate CertifyForTest(MsgBuilder& builder, const RSAModule& service, const std::string& serviceText,
                                      uint32_t id, const std::string& userName, const std::string& fullName,
                                      const std::string& type) {
  EXPECT_TRUE(builder.GenerateKeyPair());
  UserCertificate certificate;
  certificate.UserName = userName;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(fullName.data()), static_cast<int>(fullName.size()),
                       certificate.FullName);
  certificate.UserNumIDText = std::to_string(id);
  builder.OwnKeys().GetPublicKey(certificate.RSAKeyValueText);
  certificate.UserLogintime = "2026.12.16.10.00.00";
  certificate.FogKey = "fog" + userName;
  certificate.UserTypeText = type;
  certificate.language = "en";
  certificate.Version = "Vistrel 1.0|osx";
  certificate.UserFeaturesCode = "5";
  certificate.vbhMode = "0";
  std::string signature;
  RSAModule::SignData(service, SignedCertificateText(certificate, userName, certificate.RSAKeyValueText), signature);
  EXPECT_TRUE(builder.AdoptOwnCertificate(CertificateAnswerForTest(certificate, signature), serviceText, userName,
                                          certificate.RSAKeyValueText));
  builder.AddWebServiceHost("20", 1, "mac", "127.0.0.1", 80, serviceText, "", "/");
  return certificate;
}

// Files the holder of `other` as a contact with its certificate.
inline void KnowForTest(IndexableMap& contacts, const UserCertificate& other) {
  UserContactInfos user;
  user.UserName = other.UserName;
  user.UserNumericID = static_cast<uint32_t>(std::stoul(other.UserNumIDText));
  AddOrUpdateContact(&user, contacts, false);
  MsgBuilder::StoreContactCertificate(contacts, &other);
}
