// Call invitations waiting for their peer's binding, and pending tasks that
// outlive the message they were copied from, on a clock of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

constexpr int64_t kStart = 1700000000;
constexpr uint32_t kOwnId = 501;

class PendingLists : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.SetClock([this] { return now_.load(); });
    agent_.Initialize("agent under test", 0);
    agent_.SetMyID(kOwnId);
  }
  std::vector<job_unit_context> Confirmations() {
    std::vector<job_unit_context> confirmations;
    for (const job_unit_context& job : application_.WaitFor(0))
      if (job.message_code == 176) confirmations.push_back(job);
    return confirmations;
  }

  std::atomic<int64_t> now_{kStart};
  ScratchFolder folder_;
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
};

// The bridge's call requests name any callee and session: a flood of them
// keeps only the newest few waiting, and the newest one still goes out.
TEST_F(PendingLists, OnlyTheNewestInvitationsWait) {
  for (uint32_t session = 1; session <= 1000; ++session) agent_.AddPendingSessionPeer(1000 + session, session, "");
  EXPECT_EQ(agent_.PendingSessionPeerCount(), 16u);
  UserCertificate certificate;
  certificate.UserName = "newest";
  certificate.UserNumIDText = "2000";
  agent_.Contacts()[2000] = new NetworkContact();
  agent_.OnPendingPeerBound(2000, certificate);
  EXPECT_EQ(Confirmations().size(), 1u);
}

TEST_F(PendingLists, ABoundPeerConfirmsItsFirstWaitingInvitation) {
  agent_.AddPendingSessionPeer(77, 1001, "Bob B");
  agent_.AddPendingSessionPeer(77, 1001, "Bob B");  // the same invitation once
  agent_.AddPendingSessionPeer(77, 1002, "Bob again");
  EXPECT_EQ(agent_.PendingSessionPeerCount(), 2u);
  auto* contact = new NetworkContact();
  agent_.Contacts()[77] = contact;
  UserCertificate certificate;
  certificate.UserName = "bob";
  certificate.UserNumIDText = "77";
  certificate.FullName = "Bob B";

  now_ = kStart + 5;
  agent_.OnPendingPeerBound(78, certificate);
  EXPECT_TRUE(Confirmations().empty()) << "no invitation waits for 78";
  agent_.OnPendingPeerBound(77, certificate);
  auto confirmations = Confirmations();
  ASSERT_EQ(confirmations.size(), 1u);
  const job_unit_context& confirmed = confirmations[0];
  EXPECT_EQ(confirmed.datatype, 2);
  EXPECT_EQ(confirmed.Sender_ID, 77u);
  EXPECT_EQ(confirmed.Receiver_ID, kOwnId);
  EXPECT_EQ(confirmed.session_ssrc, 1001u);
  EXPECT_EQ(confirmed.uname, "bob");
  EXPECT_EQ(confirmed.message_text, "Bob B");
  EXPECT_EQ(confirmed.created, kStart + 5);
  EXPECT_EQ(confirmed.data_buffer, nullptr);
  EXPECT_EQ(contact->certificate.UserName, "bob") << "the certificate goes to the contact";
  EXPECT_EQ(agent_.PendingSessionPeerCount(), 1u);
  agent_.OnPendingPeerBound(77, certificate);
  confirmations = Confirmations();
  ASSERT_EQ(confirmations.size(), 2u);
  EXPECT_EQ(confirmations[1].session_ssrc, 1002u);
  EXPECT_EQ(agent_.PendingSessionPeerCount(), 0u);
}

TEST_F(PendingLists, AnInvitationWaits60Seconds) {
  agent_.AddPendingSessionPeer(77, 1001, "older");
  now_ = kStart + 1;
  agent_.AddPendingSessionPeer(78, 1002, "newer");
  agent_.RunPeriodicTasks(kStart + 61);
  EXPECT_EQ(agent_.PendingSessionPeerCount(), 1u) << "61 s old goes, 60 s old stays";
  UserCertificate certificate;
  certificate.UserName = "carol";
  agent_.OnPendingPeerBound(78, certificate);
  ASSERT_EQ(Confirmations().size(), 1u);
  EXPECT_EQ(Confirmations()[0].message_text, "newer");
}

// A pending copy holds no part of the received message's buffer, which the
// router frees once the handler returns.
TEST_F(PendingLists, APendingTaskOutlivesTheBufferOfItsMessage) {
  const char* name = "bob";
  for (uint8_t datatype : {uint8_t{3}, uint8_t{2}}) {
    job_unit_context received;
    received.message_code = 106;
    received.datatype = datatype;
    received.Sender_ID = 9;
    received.session_ssrc = 70 + datatype;
    received.created = kStart;
    received.length = static_cast<uint32_t>(std::strlen(name) + 1);
    received.data_buffer = static_cast<uint8_t*>(std::malloc(received.length));
    std::memcpy(received.data_buffer, name, received.length);
    received.uname = name;
    EXPECT_TRUE(agent_.Add_to_listPendingTask(received, name, name, 0, true));
    std::free(received.data_buffer);
  }
  for (const job_unit_context& task : agent_.PendingTasks()) {
    EXPECT_EQ(task.data_buffer, nullptr);
    EXPECT_EQ(task.length, 0u);
  }

  // The bridge's lookup is answered once bob is known; the other, which has
  // no origin to answer, waits out its 30 s.
  auto* bob = new CloudUser(77);
  bob->exchange.certificate.UserName = name;
  agent_.CloudUsers()[77] = bob;
  agent_.RunPeriodicTasks(kStart + 1);
  job_unit_context reply;
  ASSERT_TRUE(agent_.isBridgePackageFound(73, reply));
  EXPECT_EQ(reply.message_code, 124);
  EXPECT_EQ(reply.message_text, name);
  std::free(reply.data_buffer);
  const auto failures = application_.WaitFor(0);
  ASSERT_EQ(failures.size(), 1u) << "the lookup without origin cannot be answered";
  EXPECT_EQ(failures[0].message_code, 183);
  EXPECT_TRUE(agent_.PendingTasks().empty());

  job_unit_context lost;
  lost.message_code = 106;
  lost.created = kStart;
  lost.length = 4;
  lost.data_buffer = static_cast<uint8_t*>(std::malloc(lost.length));
  agent_.Add_to_listPendingTask(lost, "nobody", "nobody", 0, false);
  std::free(lost.data_buffer);
  agent_.RunPeriodicTasks(kStart + 30);
  EXPECT_EQ(agent_.PendingTasks().size(), 1u);
  agent_.RunPeriodicTasks(kStart + 31);
  EXPECT_TRUE(agent_.PendingTasks().empty());
}

}  // namespace
