// A call between two prepared controllers whose agents talk over loopback:
// the callee's receiver sits behind a recording forwarder, so every datagram
// both ways is seen as it went on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/CloudUser.h"
#include "common/base/SteadyMilliseconds.h"
#include "testsupport/OwnKeyPairTest.h"
#include "testsupport/RecordingUdpForwarder.h"
#include "testsupport/client/engine/CallTestSupport.h"

namespace {

using std::chrono::milliseconds;

constexpr uint32_t kAliceId = 1001;
constexpr uint32_t kBobId = 2002;
constexpr uint32_t kCarolId = 3003;
constexpr uint32_t kSession = 4242;
constexpr uint8_t kInvite = 131;
constexpr uint8_t kAccept = 133;
constexpr uint8_t kReject = 135;
constexpr uint8_t kBusy = 141;
constexpr const char* kQuestion = "Incoming Call from Alice Archer \r   Accept or reject  ?";

// The suite's own key pair stands for the web service's, which signs the
// parties' certificates.
class CallSignalling : public OwnKeyPairTest {
 protected:
  // Alice (type 2) calls bob, whose user type the test picks.
  void Meet(uint32_t bobType = 2) {
    alice_ = std::make_unique<CallParty>(*own_, ownText_, kAliceId, "alice", "Alice Archer", 2);
    bob_ = std::make_unique<CallParty>(*own_, ownText_, kBobId, "bob", "Bob Builder", bobType);
    forwarder_ = std::make_unique<RecordingUdpForwarder>(bob_->Port());
    ASSERT_NE(forwarder_->Port(), 0);
    alice_->Know(*bob_, forwarder_->Port());
  }
  // The agent's IDENTITY_CONFIRM for bob at alice's.
  void IdentityConfirmed(uint32_t session = kSession) {
    job_unit_context confirm;
    confirm.message_code = 176;
    confirm.datatype = 2;
    confirm.Sender_ID = kBobId;
    confirm.session_ssrc = session;
    confirm.uname = "bob";
    alice_->Post(confirm);
  }
  bool Pump(const std::function<bool()>& done) { return PumpUntil({alice_.get(), bob_.get()}, done); }
  // Long enough for a datagram that would come to have come.
  void PumpAWhile() { PumpUntil({alice_.get(), bob_.get()}, [] { return false; }, milliseconds(300)); }
  // The datagrams of `code`, toward bob or back to alice.
  std::vector<std::vector<uint8_t>> Recorded(uint8_t code, bool towardBob) const {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& datagram : forwarder_->Records()) {
      if (datagram.towardTarget == towardBob && HeaderOf(datagram.bytes).message_code == code)
        found.push_back(datagram.bytes);
    }
    return found;
  }
  // Messages of `code` toward bob or back: their distinct group numbers.
  std::set<uint32_t> Groups(uint8_t code, bool towardBob) const {
    std::set<uint32_t> groups;
    for (const auto& datagram : Recorded(code, towardBob)) groups.insert(HeaderOf(datagram).group_timestamp);
    return groups;
  }
  // Whether the controller showed `text` (from a message thread).
  bool Shows(CallParty& party, const std::string& text) {
    return Pump([&] {
      for (const auto& shown : party.controller.ShownMessages())
        if (shown.text == text && !shown.question) return true;
      return false;
    });
  }
  // The form of an envelope, whose parts open to nothing.
  static std::string EnvelopeForm() {
    std::string envelope;
    BuildSecureEnvelope("AES-CTR-128", "iv", "key", "body", "digest", envelope);
    return envelope + '\0';
  }
  // An invitation of a sender bob does not know, as one datagram.
  static std::vector<uint8_t> StrangersInvitation(const std::string& payload, uint32_t sender = 7777) {
    DatagramHeader stranger;
    stranger.message_code = kInvite;
    stranger.datatype = 2;
    stranger.Sender_ID = sender;
    stranger.Receiver_ID = kBobId;
    stranger.session_ssrc = 999;
    stranger.group_timestamp = 5;
    stranger.Seqnumber = 5;
    stranger.fragment_count = 1;
    stranger.length = static_cast<uint16_t>(payload.size());
    std::vector<uint8_t> datagram(kDatagramHeaderSize + payload.size());
    WriteDatagramHeader(stranger, datagram.data());
    std::copy(payload.begin(), payload.end(), datagram.begin() + kDatagramHeaderSize);
    return datagram;
  }
  // Bob in a call with carol, who is bound at bob's on loopback. Every
  // sender of these tests is on loopback, so alice's invitations come from a
  // bound peer's address, as a caller's do once its handshake bound it.
  void BobInACallWithCarol() {
    AddTestSession(AddTestContact(bob_->Agent(), kCarolId, "carol"), kBobId, 77, 3);
    auto* carol = new CloudUser(kCarolId);
    carol->session = std::make_unique<NetworkSession>(77);
    carol->endpoints.push_back(HostDataSet("35", kCarolId, "", "127.0.0.1", 1, "", "", 0));
    bob_->Agent().CloudUsers()[kCarolId] = carol;
  }
  // `count` invitations in envelope form, as the agent hands them on during a
  // call, each claiming a stranger's address of its own (127.1.x.y, where
  // nothing listens).
  void Spoof(uint32_t count) {
    const std::string payload = EnvelopeForm();
    for (uint32_t end = spoofed_ + count; spoofed_ < end; ++spoofed_) {
      job_unit_context job;
      job.message_code = kInvite;
      job.datatype = 2;
      job.Sender_ID = 7000 + spoofed_;
      job.Receiver_ID = kBobId;
      job.session_ssrc = 999;
      job.Str = "127.1." + std::to_string(spoofed_ / 250) + "." + std::to_string(1 + spoofed_ % 250);
      job.remote_port = static_cast<uint16_t>(20000 + spoofed_ % 40000);
      job.length = static_cast<uint32_t>(payload.size());
      job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
      std::memcpy(job.data_buffer, payload.data(), job.length);
      bob_->Post(job);
    }
  }
  // Runs both parties' passes until `done` holds, with spoofed invitations
  // queued at bob's ahead of whatever each of its passes takes in.
  bool PumpUnderSpoofing(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      Spoof(kSpoofedAPass);
      alice_->Pass();
      bob_->Pass();
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  static constexpr uint32_t kSpoofedAPass = 25;
  uint32_t spoofed_ = 0;
  // Bob's log uploads so far.
  size_t Uploads() { return bob_->CountTasks(WTASK_REPORT_LOGFILE, ""); }
  // Moves both controllers' clocks past the control queue's repeat window.
  void Later() {
    for (CallParty* party : {alice_.get(), bob_.get()})
      party->controller.TestClock().Set(party->controller.TestClock().Now() + 5);
  }

  std::unique_ptr<CallParty> alice_;
  std::unique_ptr<CallParty> bob_;
  std::unique_ptr<RecordingUdpForwarder> forwarder_;
};

TEST_F(CallSignalling, AnAcceptedCallIsOnAtBothSidesAndItsSessionCarriesTheirMessages) {
  Meet();
  IdentityConfirmed();
  ASSERT_TRUE(Pump([&] { return alice_->controller.Session()->inCall && bob_->controller.Session()->inCall; }));

  // The request went out twice, as two messages, each copy followed by the
  // 60 ms wait; alice reported it and rang.
  const std::set<uint32_t> invites = Groups(kInvite, true);
  ASSERT_EQ(invites.size(), 2u);
  EXPECT_EQ(*invites.rbegin(), *invites.begin() + 1);
  for (const auto& datagram : Recorded(kInvite, true)) {
    EXPECT_EQ(HeaderOf(datagram).Receiver_ID, kBobId);
    EXPECT_EQ(HeaderOf(datagram).session_ssrc, kSession);
  }
  const auto pauses = alice_->controller.TestClock().Pauses();
  ASSERT_GE(pauses.size(), 2u);
  EXPECT_EQ(pauses[0], milliseconds(60));
  EXPECT_EQ(pauses[1], milliseconds(60));
  EXPECT_EQ(alice_->CountTasks(8, "status=session_requested"), 1u);
  EXPECT_TRUE(Eventually([&] { return alice_->controller.Rings() > 0; }));

  // Bob was asked once (the second copy is a repeat) and accepted: two 133
  // back, "accepted" as a critical report.
  const auto shown = bob_->controller.Questions();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kQuestion);
  EXPECT_TRUE(shown[0].question);
  EXPECT_EQ(shown[0].timeoutMs, 30000);
  EXPECT_EQ(Groups(kAccept, false).size(), 2u);
  EXPECT_TRUE(Recorded(kReject, false).empty());
  EXPECT_EQ(bob_->CountTasks(9, "status=accepted"), 1u);
  EXPECT_EQ(bob_->CountTasks(8, "status=accepted"), 0u);
  const SessionRecord& atBob = *bob_->controller.Session();
  EXPECT_EQ(atBob.CALL_SESSION_ID, kSession);
  EXPECT_EQ(atBob.DEST_UIDNAME, "alice");
  EXPECT_EQ(atBob.DEST_USER_NUMERIC_ID, kAliceId);
  EXPECT_EQ(atBob.REMOTE_PEER_REMOTE_IP, "127.0.0.1");
  EXPECT_TRUE(bob_->Logged("UpdateCallState::AFTER::SW_RESTORE"));

  // Alice took the acceptance once.
  EXPECT_TRUE(Pump([&] { return alice_->CountTasks(8, "status=caller_received_accepted") == 1; }));
  EXPECT_TRUE(alice_->Logged("UpdateCallState::AFTER::SW_RESTORE"));
  EXPECT_FALSE(alice_->controller.IsRinging());
  EXPECT_EQ(alice_->Agent().GetActiveSessionCount(), 1);
  EXPECT_EQ(bob_->Agent().GetActiveSessionCount(), 1);

  // A status text that alice passes on under the session reaches bob's screen.
  const std::string text = "Non-recoverable Error: Status Report Failed";
  alice_->Agent().SEND_RemoteContact(kBobId, 142, 2, kSession, alice_->controller.Session()->datagramSequenceCounters[0],
                                     alice_->controller.Session()->signallingMessageCounter,
                                     reinterpret_cast<const uint8_t*>(text.c_str()),
                                     static_cast<uint32_t>(text.size() + 1), true, true);
  PumpAWhile();
  EXPECT_TRUE(Shows(*bob_, text));

  // Bob puts the call on hold: alice's video path gets the close entry and
  // alice sees the notice; bob has no contact left.
  bob_->controller.SendCloseSession(true);
  EXPECT_TRUE(bob_->Agent().Contacts().empty());
  std::list<job_unit_context> entries;
  ASSERT_TRUE(Pump([&] {
    entries.splice(entries.end(), alice_->controller.DirectMediaQueue().TakeAll());
    return !entries.empty();
  }));
  EXPECT_EQ(entries.front().message_code, 139);
  EXPECT_EQ(entries.front().Sender_ID, kBobId);
  EXPECT_EQ(entries.front().session_ssrc, kSession);
  EXPECT_TRUE(entries.front().abort);
  EXPECT_TRUE(Shows(*alice_, "The session has been temporary put on hold - will resume as soon as user is back"));
}

// Bob hears nothing from alice for the session's idle time (her datagrams
// are lost on the way): he gives the call up, tells his user and the web
// service, and tells alice, whose side then ends at once and tells hers.
// Neither reports "finished"; alice sends no CLOSE back.
TEST_F(CallSignalling, ASideThatHearsNothingForTheIdleTimeGivesUpAndItsPartnerEndsAtOnceToldAlike) {
  Meet();
  // Alice's call button names the call and its callee.
  SessionRecord& atAlice = *alice_->controller.Session();
  atAlice.CALL_SESSION_ID = kSession;
  atAlice.DEST_USER_NUMERIC_ID = kBobId;
  atAlice.DEST_UIDNAME = "bob";
  IdentityConfirmed();
  ASSERT_TRUE(Pump([&] {
    return alice_->controller.Session()->inCall && bob_->controller.Session()->inCall &&
           alice_->CountTasks(8, "status=caller_received_accepted") == 1;
  }));
  // Bob's critical report of the acceptance fails here (no web service): he
  // passes its server error on as a peer text. The give-up notice that
  // follows must not be a repeat of it for alice's control queue.
  ASSERT_TRUE(PumpUntil({alice_.get(), bob_.get()},
                        [&] {
                          for (const auto& shown : alice_->controller.ShownMessages())
                            if (shown.text == "Non-recoverable Error: Status Report Failed") return true;
                          return false;
                        },
                        std::chrono::seconds(30)));
  Later();
  const size_t texts = Recorded(142, false).size();
  std::map<CallParty*, size_t> lostReports;
  for (CallParty* party : {alice_.get(), bob_.get()})
    lostReports[party] = party->CountTasks(8, "status=err_badnet&sessionid=4242");
  NetworkSession* atBob = MsgBuilder::FindContactSession(bob_->Agent().Contacts(), kAliceId, kSession);
  ASSERT_NE(atBob, nullptr);
  atBob->activityMs = SteadyMilliseconds() - (NetworkSession::kIdleSeconds + 1) * 1000;

  // Turning a call off stops its sound devices, which takes its time on a
  // loaded machine.
  ASSERT_TRUE(PumpUntil(
      {alice_.get(), bob_.get()},
      [&] { return !alice_->controller.Session()->inCall && !bob_->controller.Session()->inCall; },
      std::chrono::seconds(30)))
      << "alice in call " << int(alice_->controller.Session()->inCall) << ", bob in call "
      << int(bob_->controller.Session()->inCall);
  EXPECT_EQ(Recorded(142, false).size(), texts + 1) << "the give-up notice";
  EXPECT_EQ(Recorded(139, false).size(), 1u) << "the CLOSE after it";
  EXPECT_TRUE(Recorded(139, true).empty()) << "no CLOSE back to a side that gave up";
  EXPECT_TRUE(Shows(*alice_, CallEndCause::kGiveUpNotice));
  EXPECT_TRUE(Pump([&] {
    for (const auto& shown : bob_->controller.ShownMessages())
      if (shown.text.find("nothing was heard from the other party") != std::string::npos) return true;
    return false;
  }));
  for (CallParty* party : {alice_.get(), bob_.get()}) {
    EXPECT_EQ(party->CountTasks(8, "status=err_badnet&sessionid=4242"), lostReports[party] + 1);
    EXPECT_EQ(party->CountTasks(8, "status=finished"), 0u);
    EXPECT_EQ(party->CountLogged("call 4242 lost"), 1u);
  }
}

TEST_F(CallSignalling, TheCalleesAnswerDecidesWhatGoesBackAndWhatIsReported) {
  const struct {
    const char* what;
    uint32_t bobType;
    bool yes;
    size_t questions;
    uint8_t answer;
    size_t copies;
    int reportType;
    const char* status;
  } cases[] = {
      {"type 2, Yes", 2, true, 1, kAccept, 2, 9, "status=accepted"},
      {"type 2, No or no answer", 2, false, 1, kReject, 1, 8, "status=refused"},
      {"type 1 takes every call unasked", 1, false, 0, kAccept, 2, 9, "status=accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Meet(c.bobType);
    bob_->controller.AnswerQuestions(c.yes);
    IdentityConfirmed();
    ASSERT_TRUE(Pump([&] { return !Recorded(c.answer, false).empty() && bob_->Tasks().size() >= 1; }));
    if (c.answer == kAccept) Pump([&] { return alice_->CountTasks(8, "status=caller_received_accepted") > 0; });
    EXPECT_EQ(bob_->controller.Questions().size(), c.questions);
    EXPECT_EQ(Groups(c.answer, false).size(), c.copies);
    EXPECT_EQ(bob_->CountTasks(c.reportType, c.status), 1u);
    EXPECT_EQ(Uploads(), 1u) << "a caller's genuine invitation sends the log up";
    EXPECT_EQ(bob_->controller.Session()->inCall, c.answer == kAccept ? 1 : 0);
    EXPECT_EQ(alice_->controller.Session()->inCall, c.answer == kAccept ? 1 : 0);
    if (c.answer == kReject) {
      EXPECT_TRUE(Shows(*alice_, "The called party cannot be reached at this time "));
      EXPECT_EQ(alice_->Agent().GetActiveSessionCount(), 0);
    }
    alice_.reset();
    bob_.reset();
  }
}

TEST_F(CallSignalling, AnInvitationDuringALiveSessionGetsOneBusyAndTheCallerIsTold) {
  Meet();
  AddTestSession(AddTestContact(bob_->Agent(), kCarolId, "carol"), kBobId, 77, 3);
  IdentityConfirmed();
  ASSERT_TRUE(Pump([&] { return !Recorded(kBusy, false).empty(); }));
  EXPECT_TRUE(Shows(*alice_, "The called party cannot be reached at the moment, please call later. "));

  const auto busy = Recorded(kBusy, false);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].size(), 78u);
  const DatagramHeader header = HeaderOf(busy[0]);
  EXPECT_EQ(header.datatype, 2);
  EXPECT_EQ(header.Receiver_ID, kAliceId);
  EXPECT_EQ(header.session_ssrc, kSession);
  EXPECT_EQ(std::vector<uint8_t>(busy[0].begin() + kDatagramHeaderSize, busy[0].end()),
            std::vector<uint8_t>(kBusySessionPayload, kBusySessionPayload + sizeof kBusySessionPayload));
  EXPECT_TRUE(bob_->Logged("  !!!! CANNOT PROCESS INCOMMING DOUBLE CALL. !!!! "));
  EXPECT_TRUE(bob_->controller.ShownMessages().empty());
  EXPECT_EQ(bob_->CountTasks(8, "status="), 0u);
  EXPECT_EQ(bob_->CountTasks(9, "status="), 0u);
  EXPECT_EQ(Uploads(), 0u) << "a busy answer sends no log up";
  EXPECT_FALSE(alice_->controller.IsRinging());
  EXPECT_EQ(alice_->controller.Session()->inCall, 0);
}

TEST_F(CallSignalling, ACopyOfTheTakenCallFromElsewhereIsRefusedWhileAnotherCallerGetsBusy) {
  Meet();
  IdentityConfirmed();
  ASSERT_TRUE(Pump([&] { return alice_->controller.Session()->inCall && bob_->controller.Session()->inCall; }));
  Later();

  // Alice's first invitation again, all its fragments, as a late copy from
  // another address than hers: her name is not taken from elsewhere.
  PlainSocket peer;
  const auto invites = Recorded(kInvite, true);
  ASSERT_FALSE(invites.empty());
  const uint32_t firstGroup = HeaderOf(invites.front()).group_timestamp;
  for (const auto& datagram : invites) {
    if (HeaderOf(datagram).group_timestamp == firstGroup) peer.Send(bob_->Port(), datagram);
  }
  EXPECT_TRUE(Pump([&] { return bob_->Logged("REFUSED message code=131 datatype=2 Sender_ID=1001 session=4242"); }));
  EXPECT_TRUE(bob_->Logged("not from its sender's endpoint"));
  EXPECT_TRUE(peer.Receive(0).empty());
  EXPECT_TRUE(Recorded(kBusy, false).empty());

  // Anyone else's invitation draws one BUSY back to its sender.
  peer.Send(bob_->Port(), StrangersInvitation(EnvelopeForm()));
  std::vector<uint8_t> answer;

  ASSERT_TRUE(Pump([&] {
    answer = peer.Receive(0);
    return !answer.empty();
  }));
  EXPECT_EQ(answer.size(), 78u);
  EXPECT_EQ(HeaderOf(answer).message_code, kBusy);
  EXPECT_EQ(HeaderOf(answer).Receiver_ID, 7777u);
  EXPECT_EQ(HeaderOf(answer).session_ssrc, 999u);
  PumpAWhile();
  EXPECT_TRUE(peer.Receive(0).empty()) << "one BUSY only";
  EXPECT_EQ(bob_->CountLogged("  !!!! CANNOT PROCESS INCOMMING DOUBLE CALL. !!!! "), 1u);
  EXPECT_EQ(bob_->Agent().GetActiveSessionCount(), 1);
  EXPECT_EQ(bob_->controller.Questions().size(), 1u) << "only the first question";
  EXPECT_EQ(Uploads(), 1u) << "only the call taken sent the log up";
}

// Any host can send an invitation: one that is no envelope is dropped before
// the controller, one that does not open as a certified caller's request
// gets no answer; neither sets a log upload off.
TEST_F(CallSignalling, AnInvitationThatDoesNotOpenUploadsNoLog) {
  Meet();
  PlainSocket peer;
  for (const std::string& payload : {std::string("\x01\x02", 2), std::string("anything")})
    peer.Send(bob_->Port(), StrangersInvitation(payload));
  // The peer's socket shares alice's loopback address: once alice's binding is
  // published as a known sender, the drop is logged as a flood claiming it.
  EXPECT_TRUE(Pump([&] {
    return bob_->Logged("INCOMMING__INVITE[131] VERIFICATION FAILED") ||
           bob_->Logged("FLOOD CLAIMING KNOWN SENDER addr=127.0.0.1: INCOMMING__INVITE[131]");
  }));
  EXPECT_TRUE(bob_->Logged("(malformed)"));
  peer.Send(bob_->Port(), StrangersInvitation(EnvelopeForm()));
  EXPECT_TRUE(Pump([&] {
    return bob_->CountLogged("  Error::ProcessIncomSessionRequest::RetrieveOnFLYRequestMessage") == 1;
  }));
  PumpAWhile();
  EXPECT_TRUE(peer.Receive(0).empty());
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_TRUE(bob_->controller.Questions().empty());
}

// An invitation names its own source: during a call a flood of them, from
// one address or many, draws a BUSY per address once in two seconds and none
// for what is no envelope.
TEST_F(CallSignalling, InvitationsDuringACallDrawFewBusyAnswers) {
  Meet();
  AddTestSession(AddTestContact(bob_->Agent(), kCarolId, "carol"), kBobId, 77, 3);
  PlainSocket flooder, other, garbage;
  for (uint32_t i = 0; i < 50; ++i) {
    flooder.Send(bob_->Port(), StrangersInvitation(EnvelopeForm(), 7000 + i));
    garbage.Send(bob_->Port(), StrangersInvitation("anything", 8000 + i));
  }
  other.Send(bob_->Port(), StrangersInvitation(EnvelopeForm(), 9000));
  EXPECT_TRUE(Pump([&] { return bob_->Logged("NOT ANSWERED"); }));
  PumpAWhile();
  const auto answers = [](PlainSocket& socket) {
    size_t count = 0;
    while (!socket.Receive(0).empty()) ++count;
    return count;
  };
  EXPECT_EQ(answers(flooder), 1u);
  EXPECT_EQ(answers(other), 1u);
  EXPECT_EQ(answers(garbage), 0u);
  EXPECT_EQ(bob_->CountLogged("NOT ANSWERED"), 1u) << "one line for the burst";
}

// A genuine caller's BUSY is not the limit's to give: however many spoofed
// invitations in envelope form used the limit up before it, and while they
// go on, alice's invitation opens as a certified caller's and draws its
// BUSY, once for each call she places. A copy of it from elsewhere and a
// forgery are not genuine: they meet the used-up limit and get nothing.
// Bob's limit earns nothing back while the test runs.
TEST_F(CallSignalling, AGenuineCallerGetsItsBusyWhileSpoofedInvitationsUseUpTheLimit) {
  for (const uint32_t spoofedBefore : {50u, 1000u}) {
    SCOPED_TRACE(spoofedBefore);
    Meet();
    bob_->controller.TestClock().HoldSteadyNow();
    BobInACallWithCarol();
    spoofed_ = 0;
    while (spoofed_ < spoofedBefore) {
      Spoof(kSpoofedAPass);
      bob_->Pass();
    }
    IdentityConfirmed();
    ASSERT_TRUE(PumpUnderSpoofing([&] { return !Recorded(kBusy, false).empty(); }));
    EXPECT_TRUE(Shows(*alice_, "The called party cannot be reached at the moment, please call later. "));
    EXPECT_TRUE(bob_->Logged("NOT ANSWERED")) << "the spoofed ones met the used-up limit";

    // Alice's invitation again from elsewhere, and a forgery; then a new call
    // of alice's, which bob takes in after them.
    PlainSocket copier, forger;
    for (const auto& datagram : Recorded(kInvite, true)) copier.Send(bob_->Port(), datagram);
    forger.Send(bob_->Port(), StrangersInvitation(EnvelopeForm()));
    IdentityConfirmed(kSession + 1);
    EXPECT_TRUE(PumpUnderSpoofing([&] { return Recorded(kBusy, false).size() >= 2; }));
    EXPECT_EQ(Recorded(kBusy, false).size(), 2u);
    EXPECT_TRUE(copier.Receive(0).empty()) << "a copy is no genuine invitation";
    EXPECT_TRUE(forger.Receive(0).empty());
    EXPECT_EQ(bob_->Agent().GetActiveSessionCount(), 1);
    EXPECT_TRUE(bob_->controller.Questions().empty());
    alice_.reset();
    bob_.reset();
  }
}

}  // namespace
