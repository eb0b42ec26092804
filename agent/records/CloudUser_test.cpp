#include "agent/records/CloudUser.h"

#include <gtest/gtest.h>

#include "agent/records/NetworkContact.h"
#include "common/base/Base64.h"

namespace {

// A record that counts its deletions.
class CountedRecord : public Indexable {
 public:
  explicit CountedRecord(int* deletions) : deletions_(deletions) {}
  ~CountedRecord() override { ++*deletions_; }
  bool IsExpired() override { return false; }
  void Touch() override {}

 private:
  int* deletions_;
};

RequestInfos SessionExchange() {
  RequestInfos exchange;
  exchange.SessionID = 77;
  exchange.suite = "AES-CTR-128";
  const uint8_t sixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Base64EncodeToString(sixteen, 16, exchange.KeyText);
  Base64EncodeToString(sixteen, 16, exchange.IVText);
  return exchange;
}

NetworkContact* ContactWithRecords(int* deletions) {
  auto* contact = new NetworkContact;
  contact->sessionRequests[1] = new CountedRecord(deletions);
  contact->sessions[2] = new CountedRecord(deletions);
  contact->sessions[3] = nullptr;
  return contact;
}

TEST(CloudUser, CreateSessionReplacesTheCipherOrLeavesNone) {
  CloudUser peer(9);
  uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(peer.Crypt(data, 1, 4, data));
  ASSERT_TRUE(peer.CreateSession(SessionExchange(), 5));
  ASSERT_TRUE(peer.session);
  EXPECT_EQ(peer.session->SessionID, 77u);
  EXPECT_EQ(peer.session->ownParity, 0);
  EXPECT_TRUE(peer.Crypt(data, 1, 4, data));

  RequestInfos wrongSuite = SessionExchange();
  wrongSuite.suite = "AES-CTR-256";
  EXPECT_FALSE(peer.CreateSession(wrongSuite, 5));
  EXPECT_FALSE(peer.session);
  EXPECT_FALSE(peer.CreateSession(SessionExchange(), 9));  // own id equals the peer's
  EXPECT_FALSE(peer.Crypt(data, 1, 4, data));
}

TEST(CloudUser, StateCleanReturnsToTheJustBuiltStateButKeepsIdentityAndMonitoring) {
  int deletions = 0;
  CloudUser peer(9);
  peer.lastActivity = 1234;
  peer.jumbo = true;
  peer.monitoringRiskLevel = 1;
  peer.endpoints.emplace_back("30", 9, "mac", "10.0.0.9", 61115, "key", "fog", 3);
  ASSERT_TRUE(peer.CreateSession(SessionExchange(), 5));
  peer.exchange = SessionExchange();
  peer.rec_infos.command = kStartRecording;
  peer.captureStatuses = {"a", "b"};
  peer.contacts[11] = ContactWithRecords(&deletions);
  peer.contacts[12] = ContactWithRecords(&deletions);

  peer.StateClean();
  EXPECT_EQ(deletions, 4);
  EXPECT_TRUE(peer.contacts.empty());
  EXPECT_TRUE(peer.endpoints.empty());
  EXPECT_TRUE(peer.captureStatuses.empty());
  EXPECT_FALSE(peer.session);
  EXPECT_EQ(peer.rec_infos.command, 0);
  EXPECT_EQ(peer.exchange.KeyText, "");
  uint8_t data[4] = {};
  EXPECT_FALSE(peer.Crypt(data, 1, 4, data));
  EXPECT_EQ(peer.numericUserID, 9u);
  EXPECT_EQ(peer.lastActivity, 1234);
  EXPECT_TRUE(peer.jumbo);
  EXPECT_EQ(peer.monitoringRiskLevel, 1u);
}

TEST(NetworkContact, AContactTakesTheRecordsOfItsMapsWithItWhicheverWayItGoes) {
  int deletions = 0;
  IndexableMap table;
  table[1] = ContactWithRecords(&deletions);
  table[2] = nullptr;
  ClearContacts(table);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(deletions, 2);
  delete ContactWithRecords(&deletions);
  EXPECT_EQ(deletions, 4);
}

}  // namespace
