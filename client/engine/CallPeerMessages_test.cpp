// The peer's messages on a prepared controller, as the agent's receive gate
// hands them on: the answers to a request of ours, close and texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include "testsupport/OwnKeyPairTest.h"
#include "testsupport/client/engine/CallTestSupport.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kPeerId = 900;
constexpr uint32_t kSession = 4242;

class CallPeerMessages : public ::testing::Test {
 protected:
  Prepared<CallRecorder> controller_;
};

TEST_F(CallPeerMessages, AnOpenedSessionMessageCarriesThePeersFeatures) {
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kPeerId, "bob");
  bob.certificate.UserFeaturesCode = "13";
  AddTestSession(bob, kOwnId, kSession, 1);

  job_unit_context job = PeerMessage(142, "hello there", kPeerId, kOwnId, kSession, 7);
  EXPECT_TRUE(controller_.GetSessionMessageFromContact(job));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(job.data_buffer)), "hello there");
  EXPECT_EQ(job.auxiliary_value, 13);
  std::free(job.data_buffer);
}

// The controller decrypts nothing: only what the receive gate opened under a
// session of the own call with a known contact is taken.
TEST_F(CallPeerMessages, OnlyWhatTheGateOpenedUnderTheCallIsTaken) {
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kPeerId, "bob");
  AddTestSession(bob, kOwnId, kSession, 1);
  const struct {
    const char* what;
    uint32_t sender;
    OpenedPayload opened;
  } cases[] = {
      {"not opened", kPeerId, OpenedPayload::kNo},
      {"opened under the handshake cipher", kPeerId, OpenedPayload::kPeerCipher},
      {"opened under a monitored call", kPeerId, OpenedPayload::kMonitoredSession},
      {"no such contact", kPeerId + 5, OpenedPayload::kCallSession},
  };
  for (const auto& c : cases) {
    job_unit_context job = PeerMessage(142, "hello", c.sender, kOwnId, kSession, 7);
    job.opened = c.opened;
    EXPECT_FALSE(controller_.GetSessionMessageFromContact(job)) << c.what;
    EXPECT_EQ(job.auxiliary_value, 0) << c.what;
    std::free(job.data_buffer);
  }
}

// A job of the peer without session encryption (answers to a request).
job_unit_context PlainPeerJob(uint8_t code, const std::string& text, uint32_t sender, uint32_t session) {
  job_unit_context job = PeerMessage(code, text, sender, kOwnId, session, 0);
  job.opened = OpenedPayload::kNo;
  job.Str = "127.0.0.1";
  job.remote_port = 40000;
  return job;
}

TEST_F(CallPeerMessages, CloseQueuesTheCloseEntryAndOnlyASuspensionShowsTheHoldNotice) {
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kPeerId, "bob");
  AddTestSession(bob, kOwnId, kSession, 1);
  const struct {
    const char* tag;
    bool notice;
  } cases[] = {{"TERMINATION_STATUS_FINISHED", false}, {"TERMINATION_STATUS_SUSPENDED", true}};
  uint32_t number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    job_unit_context job = PeerMessage(139, c.tag, kPeerId, kOwnId, kSession, number += 2);
    job.Seqnumber = 55;
    OrvikCommon::OnAgentMessage(0, &job, &controller_);
    controller_.ClientManagerStep();
    controller_.TestClock().Set(controller_.TestClock().Now() + 5);  // past the repeat window

    const std::list<job_unit_context> entries = controller_.DirectMediaQueue().TakeAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().message_code, 139);
    EXPECT_EQ(entries.front().datatype, 2);
    EXPECT_EQ(entries.front().Sender_ID, kPeerId);
    EXPECT_EQ(entries.front().session_ssrc, kSession);
    EXPECT_EQ(entries.front().Seqnumber, 55u);
    EXPECT_TRUE(entries.front().abort);
    EXPECT_NE(controller_.Log().find("RORVIKMSG_CLOSE_SESSION : terminationTag = " + std::string(c.tag) +
                                     "  (vs ) suspended_messg = TERMINATION_STATUS_SUSPENDED"),
              std::string::npos);
  }
  const std::string notice = "The session has been temporary put on hold - will resume as soon as user is back";
  ASSERT_TRUE(Eventually([&] { return !controller_.ShownMessages().empty(); }));
  EXPECT_TRUE(Eventually([&] { return !controller_.OnHoldMessage(); })) << "cleared once the notice is gone";
  const auto shown = controller_.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, notice);
  EXPECT_FALSE(shown[0].question);

  // Without the sender's session nothing reaches the video path.
  job_unit_context stranger = PeerMessage(139, "TERMINATION_STATUS_SUSPENDED", kPeerId + 1, kOwnId, kSession, 9);
  OrvikCommon::OnAgentMessage(0, &stranger, &controller_);
  controller_.ClientManagerStep();
  EXPECT_TRUE(controller_.DirectMediaQueue().TakeAll().empty());
}

TEST_F(CallPeerMessages, APeerTextIsShownAsItWasSent) {
  AddTestSession(AddTestContact(*controller_.Agent(), kPeerId, "bob"), kOwnId, kSession, 1);
  job_unit_context job = PeerMessage(142, "Please hold the line", kPeerId, kOwnId, kSession, 3);
  OrvikCommon::OnAgentMessage(0, &job, &controller_);
  controller_.ClientManagerStep();
  ASSERT_TRUE(Eventually([&] { return !controller_.ShownMessages().empty(); }));
  EXPECT_EQ(controller_.ShownMessages()[0].text, "Please hold the line");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the message thread ends
}

TEST_F(CallPeerMessages, AnotherParticipantIsRefusedWhileTheSessionTakesTheOnePlace) {
  AddTestSession(AddTestContact(*controller_.Agent(), kPeerId, "bob"), kOwnId, kSession, 1);
  job_unit_context job = PeerMessage(130, "carol", kPeerId, kOwnId, kSession, 3);
  OrvikCommon::OnAgentMessage(0, &job, &controller_);
  controller_.ClientManagerStep();
  EXPECT_NE(controller_.Log().find(" RequestAdditionalSessionUserIdentity:: Call Request not sent --- "
                                   "MaxParticipantLimit ? "),
            std::string::npos);
  EXPECT_EQ(controller_.Log().find("SEND_RemoteContact"), std::string::npos);
}

// Answers to a request of ours: alice has asked bob for session 4242.
// The suite's own key pair stands for the web service's, which signs the
// parties' certificates.
class CallAnswers : public OwnKeyPairTest {
 protected:
  void SetUp() override {
    alice_.Know(bob_, bobSocket_.Port());
    uint32_t contactId = kBobId;
    std::string request, errorText;
    ASSERT_TRUE(alice_.Agent().Builder().CreatePeerSessionRequest(kSessionSuite, alice_.Agent().Contacts(),
                                                                 contactId, kSession, "", request, errorText));
  }
  void Deliver(job_unit_context job) {
    alice_.Post(job);
    alice_.controller.ClientManagerStep();
    alice_.controller.TestClock().Set(alice_.controller.TestClock().Now() + 5);
  }

  static constexpr uint32_t kAliceId = 1001;
  static constexpr uint32_t kBobId = 2002;
  CallParty alice_{*own_, ownText_, kAliceId, "alice", "Alice Archer", 2};
  CallParty bob_{*own_, ownText_, kBobId, "bob", "Bob Builder", 2};
  PlainSocket bobSocket_;
};

TEST_F(CallAnswers, BusyCountsOnlyFromTheAskedPeerForTheAskedSessionBeforeItIsLive) {
  const std::string busyText = "The called party cannot be reached at the moment, please call later. ";
  const struct {
    const char* what;
    uint32_t sender;
    uint32_t session;
    const char* logged;
  } ignored[] = {
      {"another sender", 999, kSession, "  isValidUserMessage::----INVALID REQUEST.-----ID=999  -- session_ssrc =4242  "},
      {"another session", kBobId, 4243, "  isValidUserMessage::----INVALID REQUEST.-----ID=2002  -- session_ssrc =4243  "},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.what);
    alice_.controller.SetRinging(true);
    Deliver(PlainPeerJob(141, "RORVIKMSG_BUSY_SESSION-------RORVIKMSG_BUSY_SESSION", c.sender, c.session));
    EXPECT_TRUE(alice_.controller.IsRinging());
    EXPECT_EQ(alice_.CountLogged(c.logged), 1u);
  }

  Deliver(PlainPeerJob(141, "any payload", kBobId, kSession));
  EXPECT_FALSE(alice_.controller.IsRinging());
  ASSERT_TRUE(Eventually([&] { return alice_.controller.ShownMessages().size() == 1; }));
  EXPECT_EQ(alice_.controller.ShownMessages()[0].text, busyText);

  // Once the session is live, a BUSY for it changes nothing.
  AddTestSession(*alice_.Agent().FindContact(kBobId), kAliceId, kSession, 1);
  alice_.controller.SetRinging(true);
  Deliver(PlainPeerJob(141, "late", kBobId, kSession));
  EXPECT_TRUE(alice_.controller.IsRinging());
  EXPECT_EQ(alice_.CountLogged("  ----RORVIKMSG_BUSY_SESSION ignored: session 4242 with ID=2002 is live-----  "), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(alice_.controller.ShownMessages().size(), 1u);
}

TEST_F(CallAnswers, ASecondConfirmationForThePendingSessionSendsNothing) {
  job_unit_context confirm;
  confirm.message_code = 176;
  confirm.datatype = 2;
  confirm.Sender_ID = kBobId;
  confirm.session_ssrc = kSession;
  confirm.uname = "bob";
  Deliver(confirm);
  EXPECT_EQ(alice_.CountLogged("MaxParticipants limit? or Error = "), 1u);
  EXPECT_EQ(alice_.CountLogged("_REQUEST_CALL"), 0u);
  EXPECT_TRUE(bobSocket_.Receive(100).empty());
  EXPECT_EQ(alice_.CountTasks(8, "status=session_requested"), 0u);
}

TEST_F(CallAnswers, AnAcceptanceIsNotTakenWhileAnotherPeersSessionIsLive) {
  AddTestSession(AddTestContact(alice_.Agent(), 3003, "carol"), kAliceId, 77, 3);
  Deliver(PlainPeerJob(133, "not even a document", kBobId, kSession));
  EXPECT_EQ(alice_.CountLogged("  ----RORVIKMSG_ACCEPT_SESSION NOT TAKEN: another session is live-----ID=2002  -- "
                               "session_ssrc =4242  "),
            1u);
  EXPECT_EQ(alice_.CountLogged("ret_code="), 0u) << "the response is not even read";
}

TEST_F(CallAnswers, AnswersToNoRequestOfOursAreRefusedBeforeTheyAreRead) {
  Deliver(PlainPeerJob(133, "document", 999, kSession));
  EXPECT_EQ(alice_.CountLogged("  ----(loggedIn && isValidUserMessage) BAD INCOMMING  MESSAGE_CODE_ACCEPT_SESSION----- "),
            1u);
  alice_.controller.SetRinging(true);
  Deliver(PlainPeerJob(135, "document", kBobId, 4243));
  EXPECT_TRUE(alice_.controller.IsRinging());
  // From the asked peer, a response that does not open: logged, ringing off.
  Deliver(PlainPeerJob(135, "document", kBobId, kSession));
  EXPECT_FALSE(alice_.controller.IsRinging());
  EXPECT_EQ(alice_.CountLogged("  ----BAD INCOMMING.  RORVIKMSG_REJECT_SESSION-----ret_code=-1  "), 1u);
  EXPECT_EQ(alice_.Agent().GetActiveSessionCount(), 0);
  EXPECT_TRUE(alice_.controller.ShownMessages().empty());
}

}  // namespace
