#include "agent/records/RequestInfos.h"

#include <gtest/gtest.h>

namespace {

UserCertificate FullCertificate() {
  UserCertificate c;
  c.UserName = "ann";
  c.FullName = "Ann Example";
  c.UserNumIDText = "42";
  c.UserTypeText = "3";
  c.RSAKeyValueText = "S0VZ";
  c.UserLogintime = "1700000000";
  c.FogKey = "fog";
  c.language = "en";
  c.Version = "1.0";
  c.UserFeaturesCode = "7";
  c.vbhMode = "1";
  return c;
}

bool SameCertificate(const UserCertificate& a, const UserCertificate& b) {
  return a.UserName == b.UserName && a.FullName == b.FullName && a.UserNumIDText == b.UserNumIDText &&
         a.UserTypeText == b.UserTypeText && a.RSAKeyValueText == b.RSAKeyValueText &&
         a.UserLogintime == b.UserLogintime && a.FogKey == b.FogKey && a.language == b.language &&
         a.Version == b.Version && a.UserFeaturesCode == b.UserFeaturesCode && a.vbhMode == b.vbhMode;
}

TEST(UserCertificate, ClearKeepsLanguageAndFeaturesAndCopyIgnoresNull) {
  UserCertificate certificate = FullCertificate();
  certificate.Clear();
  UserCertificate expected;
  expected.language = "en";
  expected.UserFeaturesCode = "7";
  EXPECT_TRUE(SameCertificate(certificate, expected));

  const UserCertificate full = FullCertificate();
  certificate.CopyFrom(&full);
  EXPECT_TRUE(SameCertificate(certificate, full));
  certificate.CopyFrom(nullptr);
  EXPECT_TRUE(SameCertificate(certificate, full));
}

TEST(RequestInfos, ExpiresOnlyAfterMoreThanThirtySeconds) {
  RequestInfos request;
  request.startTime = 1000;
  struct Case {
    int64_t now;
    bool expired;
  };
  for (const Case& c : {Case{1000, false}, Case{1030, false}, Case{1031, true}, Case{5000, true}}) {
    EXPECT_EQ(request.IsExpiredAt(c.now), c.expired) << c.now - 1000;
  }
  request.Touch();
  EXPECT_FALSE(request.IsExpired());
}

TEST(RequestInfos, SetSessionAndReset) {
  RequestInfos request;
  const UserCertificate full = FullCertificate();
  request.SetSession(4000000000u, &full, "AES-CTR-128");
  EXPECT_EQ(request.SessionID, 4000000000u);
  EXPECT_EQ(request.SessionIDText, "4000000000");
  EXPECT_EQ(request.suite, "AES-CTR-128");
  EXPECT_TRUE(SameCertificate(request.certificate, full));

  request.KeyText = "a2V5";
  request.BodyText = "Ym9keQ==";
  request.CertficateProof = "cHJvb2Y=";
  request.IVText = "aXY=";
  request.Reset();
  EXPECT_EQ(request.SessionIDText, "");
  EXPECT_EQ(request.KeyText, "");
  EXPECT_EQ(request.BodyText, "");
  EXPECT_EQ(request.CertficateProof, "");
  EXPECT_EQ(request.certificate.UserName, "");
  EXPECT_EQ(request.certificate.language, "en");
  EXPECT_EQ(request.IVText, "aXY=");
  EXPECT_EQ(request.SessionID, 4000000000u);
}

TEST(RequestInfos, GetSessionIdReadsTheTextOnceAndOnlyDigits) {
  const struct {
    const char* text;
    uint32_t id;
  } cases[] = {{"4000000001", 4000000001u}, {"12abc", 0}, {"4294967296", 0}, {"", 0}};
  for (const auto& c : cases) {
    RequestInfos record;
    record.SessionIDText = c.text;
    EXPECT_EQ(record.GetSessionID(), c.id) << c.text;
    record.SessionIDText = "7";
    EXPECT_EQ(record.GetSessionID(), c.id != 0 ? c.id : 7u) << "a kept number is not read again";
  }
}

}  // namespace
