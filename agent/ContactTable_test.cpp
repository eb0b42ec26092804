// The contact table, the contacts' best endpoints and the record dumps.

#include "agent/ContactTable.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/MsgBuilder.h"
#include "agent/RecordDumps.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "testsupport/TestSupport.h"

namespace {

UserContactInfos User(uint32_t id, const std::string& name) {
  UserContactInfos user;
  user.UserNumericID = id;
  user.UserName = name;
  user.UserFullName = name + " full";
  return user;
}

class ContactTable : public ::testing::Test {
 protected:
  ~ContactTable() override { ClearContacts(contacts_); }
  NetworkContact* Contact(uint32_t id) { return static_cast<NetworkContact*>(contacts_.at(id)); }

  IndexableMap contacts_;
};

TEST_F(ContactTable, ContactsAreAddedAndRefreshedOnlyOnRequest) {
  const struct {
    uint32_t id;
    const char* name;
    bool refresh;
    const char* nameAfter;
  } steps[] = {
      {12, "frank", false, "frank"},
      {12, "franklin", false, "frank"},  // kept without the refresh flag
      {12, "franklin", true, "franklin"},
  };
  for (const auto& s : steps) {
    const UserContactInfos user = User(s.id, s.name);
    AddOrUpdateContact(&user, contacts_, s.refresh);
    ASSERT_EQ(contacts_.size(), 1u);
    EXPECT_EQ(Contact(12)->contactInfos.UserName, s.nameAfter);
  }
  const UserContactInfos nobody = User(0, "nobody");
  AddOrUpdateContact(&nobody, contacts_, true);
  AddOrUpdateContact(nullptr, contacts_, true);
  EXPECT_EQ(contacts_.size(), 1u);
}

TEST_F(ContactTable, TheLowestIdWinsASharedName) {
  for (uint32_t id : {30u, 20u, 25u}) {
    const UserContactInfos user = User(id, id == 25 ? "gina" : "hank");
    AddOrUpdateContact(&user, contacts_, false);
  }
  ASSERT_NE(FindContactByName("hank", contacts_), nullptr);
  EXPECT_EQ(FindContactByName("hank", contacts_)->contactInfos.UserNumericID, 20u);
  EXPECT_EQ(FindContactByName("Hank", contacts_), nullptr);
}

TEST_F(ContactTable, TheBestLinkChangesOnlyForAPortAndIsLoggedOnlyWhenItMoves) {
  const UserContactInfos user = User(12, "frank");
  AddOrUpdateContact(&user, contacts_, false);
  const struct {
    const char* ip;
    uint16_t port;
    const char* type;
    bool logged;
    const char* typeAfter;
  } steps[] = {
      {"10.0.0.1", 4000, "35", true, "35"},
      {"10.0.0.1", 4000, "36", false, "36"},  // same place: not logged, other fields still copied
      {"10.0.0.2", 0, "34", true, "36"},      // port 0: logged, nothing changes
  };
  for (const auto& s : steps) {
    HostDataSet host(s.type, 12, "MAC", s.ip, s.port, "PUBKEY", "traffic-secret", 0);
    std::string log;
    MsgBuilder::SetContactBestUDPLink(contacts_, 12, &host, log);
    EXPECT_EQ(log.find("\n SETTING BEST UDP LINK : \n") == 0, s.logged) << s.ip << ":" << s.port;
    EXPECT_EQ(log.find("traffic-secret"), std::string::npos);
    EXPECT_EQ(Contact(12)->endpoint.HostType, s.typeAfter);
  }
  std::string log;
  MsgBuilder::SetContactBestUDPLink(contacts_, 99, nullptr, log);
  EXPECT_TRUE(log.empty());
}

TEST_F(ContactTable, ABestLinkNeedsAnAddressOrAPort) {
  const struct {
    const char* ip;
    uint16_t port;
    bool usable;
  } cases[] = {{"1.2.3", 0, false}, {"1.2.3.4", 0, true}, {"", 5000, true}, {"", 0, false}};
  const UserContactInfos user = User(12, "frank");
  AddOrUpdateContact(&user, contacts_, false);
  for (const auto& c : cases) {
    Contact(12)->endpoint.HostIP = c.ip;
    Contact(12)->endpoint.HostPort = c.port;
    HostDataSet out;
    EXPECT_EQ(MsgBuilder::GetContactBestLink(contacts_, 12, &out) != nullptr, c.usable) << c.ip << ":" << c.port;
    EXPECT_EQ(out.HostIP, c.ip) << "the endpoint is copied out either way";
  }
  HostDataSet out;
  EXPECT_EQ(MsgBuilder::GetContactBestLink(contacts_, 99, &out), nullptr);
  EXPECT_EQ(MsgBuilder::GetContactBestLink(contacts_, 12, nullptr), nullptr);
}

TEST_F(ContactTable, ACertificateIsFiledWithItsContact) {
  const UserContactInfos user = User(12, "frank");
  AddOrUpdateContact(&user, contacts_, false);
  UserCertificate certificate;
  certificate.UserNumIDText = "12";
  certificate.UserName = "frank";
  MsgBuilder::StoreContactCertificate(contacts_, &certificate);
  EXPECT_EQ(Contact(12)->certificate.UserName, "frank");
  certificate.UserNumIDText = "13";
  MsgBuilder::StoreContactCertificate(contacts_, &certificate);  // no such contact: nothing
  MsgBuilder::StoreContactCertificate(contacts_, nullptr);
  EXPECT_EQ(contacts_.size(), 1u);
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A full table makes room by the contact filed or named longest ago; one in
// a call (a session or a session request) or linked to an endpoint stays,
// and when all are such the new contact is not filed.
TEST_F(ContactTable, AFullTableDropsTheOldestIdleContactAndNeverOneInACallOrLinked) {
  ScratchFolder folder;
  const std::string log = folder.File("main.log");
  for (uint32_t id = 1; id <= kMaxContacts; ++id) {
    const UserContactInfos user = User(id, "u" + std::to_string(id));
    AddOrUpdateContact(&user, contacts_, false, log);
  }
  const UserContactInfos first = User(1, "u1");
  AddOrUpdateContact(&first, contacts_, false, log);  // named again: now the newest
  Contact(2)->sessionRequests.emplace(77, new RequestInfos());
  Contact(3)->sessions.emplace(77, new NetworkSession(77));
  Contact(4)->endpoint.HostIP = "10.0.0.4";
  for (uint32_t id : {1001u, 1002u}) {
    const UserContactInfos user = User(id, "new");
    AddOrUpdateContact(&user, contacts_, false, log);
  }
  EXPECT_EQ(contacts_.size(), kMaxContacts);
  for (uint32_t kept : {1u, 2u, 3u, 4u, 1001u, 1002u}) EXPECT_EQ(contacts_.count(kept), 1u) << kept;
  for (uint32_t dropped : {5u, 6u}) EXPECT_EQ(contacts_.count(dropped), 0u) << dropped;
  EXPECT_EQ(CountOf(ReadWholeFile(log), "dropping contact 5, idle the longest, to file contact 1001"), 1);

  for (auto& [id, record] : contacts_) static_cast<NetworkContact*>(record)->endpoint.HostPort = 4000;
  const UserContactInfos late = User(2000, "late");
  AddOrUpdateContact(&late, contacts_, false, log);
  EXPECT_EQ(contacts_.count(2000), 0u);
  EXPECT_EQ(CountOf(ReadWholeFile(log), "each in a call or linked: contact 2000 is not filed"), 1);
}

// Contacts with long names fill the table's bytes before its count.
TEST_F(ContactTable, TheTableHoldsAtMostItsBytes) {
  for (uint32_t id = 1; id <= 200; ++id) {
    UserContactInfos user = User(id, "u");
    user.UserFullName.assign(64 * 1024, 'n');
    AddOrUpdateContact(&user, contacts_, false);
    size_t bytes = 0;
    for (const auto& [key, record] : contacts_) bytes += ContactBytes(*static_cast<NetworkContact*>(record));
    ASSERT_LE(bytes, kMaxContactBytes);
  }
  EXPECT_LT(contacts_.size(), 200u);
  EXPECT_EQ(contacts_.count(200), 1u);
}

TEST(RecordDumps, ShowEveryFieldButTheTrafficKey) {
  HostDataSet host("35", 4000000000u, "MAC", "10.0.0.1", 4000, "PUBKEY", "traffic-secret", 7);
  std::string text = "before";
  DumpHostInfos(host, text);
  EXPECT_EQ(text,
            "before\n---------HOST INFOS------\n\n UserNumericID : -294967296\n HostType : 35\n HostMAC : MAC"
            "\n HostIP : 10.0.0.1\n HostPort : 4000\n PublicKey : PUBKEY\n Sock : 7\n---------------\n");

  UserCertificate certificate;
  certificate.UserName = "frank";
  certificate.FullName = "Frank F";
  certificate.UserNumIDText = "12";
  certificate.UserTypeText = "2";
  certificate.RSAKeyValueText = "KEY";
  certificate.UserLogintime = "T";
  certificate.FogKey = "traffic-secret";
  certificate.language = "en";
  certificate.Version = "V";
  certificate.UserFeaturesCode = "0";
  certificate.vbhMode = "1";
  text.clear();
  DumpCertificate(certificate, text);
  EXPECT_EQ(text,
            "\n-----CERTIFICATE-----\n\n UserName : frank\n Full-Name : Frank F\n UserNumIDText : 12"
            "\n UserTypeText : 2\n RSAKeyValueText : KEY\n UserLogintime : T\n language : en\n Version : V"
            "\n UserFeaturesCode : 0\n vbhMode : 1\n---------------\n");
}

}  // namespace
