// The checks of every manager step on a clock of the test's own: the peers'
// upkeep, the relay nodes' links and the recorder check-up, with the
// handshake's two steps observed rather than sent.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/records/NetworkSession.h"
#include "common/base/SteadyMilliseconds.h"
#include "common/net/NetDatagramModule.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/AgentTestInbox.h"
#include "testsupport/agent/SessionTestKeys.h"

namespace {

constexpr int64_t kStart = 1700000000;
constexpr uint32_t kOwnId = 1234;  // the stand-in's certified user
constexpr const char* kOwnName = "alice";
constexpr const char* kRecorderIp = "127.0.0.1";
constexpr uint16_t kRecorderPort = 5000;
constexpr const char* kFailureText = " Server Connection Failure : Calls will be interrupted !!!";

// The agent with the handshake's first request and its binding refresh
// observed: each call is kept as text.
class ObservedAgent : public ClientCoreAgent {
 public:
  using ClientCoreAgent::ClientCoreAgent;
  using ClientCoreAgent::RemoveBadHosts;

  std::vector<std::string> certificateRequests;  // "label ip:port"
  std::vector<std::string> bindingRefreshes;     // "peer ip:port code session"

 protected:
  bool RequestCertificate(const std::string& label, const HostDataSet& host) override {
    certificateRequests.push_back(label + " " + host.HostIP + ":" + std::to_string(host.HostPort));
    return true;
  }
  bool SendBindingRefreshMessage(const std::string& ip, uint16_t port, uint32_t peerId, uint32_t session,
                                 uint8_t code) override {
    bindingRefreshes.push_back(std::to_string(peerId) + " " + ip + ":" + std::to_string(port) + " " +
                               std::to_string(code) + (session == SessionSSRC() ? " ssrc" : " other"));
    return true;
  }
};

class Checks : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.SetClock([this] { return now_.load(); });
    agent_.Initialize("agent under test", 0);
    agent_.SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      startedTasks_.push_back(std::to_string(task.type) + " " + (task.user ? task.user->UserName : "-") + " " +
                              std::to_string(task.user ? task.user->UserNumericID : 0));
    });
  }

  // A peer last heard from `lastActivity` seconds after the start.
  CloudUser* AddPeer(uint32_t id, const char* userType, const std::string& name, int64_t lastActivity = 0) {
    auto* peer = new CloudUser(id);
    peer->exchange.certificate.UserTypeText = userType;
    peer->exchange.certificate.UserName = name;
    peer->lastActivity = kStart + lastActivity;
    agent_.CloudUsers()[id] = peer;
    return peer;
  }
  static void AddEndpoint(CloudUser* peer, const std::string& ip, uint16_t port, int64_t lastActivity = 0) {
    peer->endpoints.emplace_back("35", peer->numericUserID, "", ip, port, "", "", 0).lastActivity =
        kStart + lastActivity;
  }
  NetworkContact* AddContact(uint32_t id, const std::string& name) {
    auto* contact = new NetworkContact();
    contact->contactInfos.UserName = name;
    contact->contactInfos.UserNumericID = id;
    agent_.Contacts()[id] = contact;
    return contact;
  }
  // A live session, its key left unset: only its presence counts here.
  static void AddLiveSession(NetworkContact* contact, uint32_t sessionId) {
    contact->sessions[sessionId] = new NetworkSession(sessionId);
  }
  size_t Requests(const std::string& request) const {
    size_t count = 0;
    for (const std::string& made : agent_.certificateRequests) count += made == request ? 1 : 0;
    return count;
  }
  std::string LogText() const { return ReadWholeFile(folder_.File("agent.log")); }

  std::atomic<int64_t> now_{kStart};
  ScratchFolder folder_;
  AgentTestInbox application_;
  ObservedAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
  std::vector<std::string> startedTasks_;
};

TEST_F(Checks, TheRelayNodesAreAskedAtOnceAfterANewIdentityThenEvery13SecondsWhileNoneIsARecorder) {
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.0.0.1", 5000, "", "");
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.0.0.2", 5000, "", "");
  agent_.CheckNetworkRelayersLinks(kStart + 100);
  EXPECT_TRUE(agent_.certificateRequests.empty()) << "not registered";
  agent_.SetMyID(kOwnId);
  agent_.RunAgentStep();  // at the start itself: the new identity forces the check
  const std::vector<std::string> both = {"CheckNetworkRelayersLinks 10.0.0.1:5000",
                                         "CheckNetworkRelayersLinks 10.0.0.2:5000"};
  EXPECT_EQ(agent_.certificateRequests, both);

  const struct {
    int64_t second;
    size_t requests;  // in all, after the check at that second
  } turns[] = {{12, 2}, {13, 4}, {25, 4}, {26, 6}};
  for (const auto& turn : turns) {
    agent_.CheckNetworkRelayersLinks(kStart + turn.second);
    EXPECT_EQ(agent_.certificateRequests.size(), turn.requests) << "at " << turn.second << " s";
  }
  AddEndpoint(AddPeer(40, "34", "recorder", 26), "10.0.0.2", 5000, 26);
  agent_.CheckNetworkRelayersLinks(kStart + 39);
  EXPECT_EQ(agent_.certificateRequests.size(), 6u) << "a relay node is a connected recorder";
}

TEST_F(Checks, OneBadHostPassDropsEveryEmptyAndBadPeerAndRefreshesTheGoodOnes) {
  agent_.SetMyID(kOwnId);
  agent_.CloudUsers()[1] = nullptr;
  AddPeer(2, "2", "bad2");
  AddPeer(3, "2", "bad3");
  CloudUser* good = AddPeer(4, "2", "good", 10);
  AddEndpoint(good, "10.0.0.4", 4000, 10);
  AddEndpoint(good, "10.0.0.5", 4001, 10);
  AddPeer(5, "2", "bad5");
  for (uint32_t id : {2u, 3u, 4u, 5u}) AddLiveSession(AddContact(id, "user" + std::to_string(id)), 30 + id);

  agent_.RemoveBadHosts(kStart + 21);
  std::vector<uint32_t> left;
  for (const auto& entry : agent_.CloudUsers()) left.push_back(entry.first);
  EXPECT_EQ(left, std::vector<uint32_t>{4});
  EXPECT_EQ(agent_.Contacts().size(), 1u);
  EXPECT_EQ(agent_.Contacts().count(4), 1u);
  EXPECT_EQ(agent_.bindingRefreshes, (std::vector<std::string>{"4 10.0.0.4:4000 70 ssrc", "4 10.0.0.5:4001 70 ssrc"}));
  const std::string log = LogText();
  for (const char* id : {"2", "3", "5"})
    EXPECT_NE(
        log.find(std::string("  ---------------------------------- BAD HOST  numID=") + id + " ------------------->  "),
        std::string::npos)
        << id;
}

TEST_F(Checks, TheBoundariesOfThePeersUpkeep) {
  agent_.SetMyID(kOwnId);
  // Bad-host passes: more than 6 s after the last one.
  CloudUser* peer = AddPeer(7, "2", "bob", 100);
  AddEndpoint(peer, "10.0.0.7", 4000, 100);
  const struct {
    int64_t second;
    size_t refreshes;
  } passes[] = {{6, 0}, {7, 1}, {13, 1}, {14, 2}};
  for (const auto& pass : passes) {
    agent_.RemoveBadHosts(kStart + pass.second);
    EXPECT_EQ(agent_.bindingRefreshes.size(), pass.refreshes) << "pass at " << pass.second << " s";
  }

  // Endpoints: silent 30 s stays, 31 s goes.
  AddEndpoint(peer, "10.0.0.8", 4000, 70);
  AddEndpoint(peer, "10.0.0.9", 4000, 69);
  agent_.RemoveDeadUDPConnections(kStart + 100, peer);
  ASSERT_EQ(peer->endpoints.size(), 2u);
  EXPECT_EQ(peer->endpoints.back().HostIP, "10.0.0.8");
  EXPECT_NE(LogText().find("--------DEAD UDP Connections-----------USER=7------- HostIP=10.0.0.9  HostPort=4000 --> "),
            std::string::npos);

  // A peer without endpoints: silent 20 s stays, 21 s goes.
  AddPeer(8, "2", "carol", 100);
  AddPeer(9, "2", "dave", 99);
  agent_.RemoveBadHosts(kStart + 120);
  EXPECT_EQ(agent_.CloudUsers().count(8), 1u);
  EXPECT_EQ(agent_.CloudUsers().count(9), 0u);
}

TEST_F(Checks, ADeadRecorderEndpointIsAskedAgainAndAPeerLeftWithoutEndpointsHasItsHostsFetched) {
  agent_.SetMyID(kOwnId);
  CloudUser* recorder = AddPeer(40, "34", "recorder");
  AddEndpoint(recorder, "10.0.0.40", 6000);
  CloudUser* carol = AddPeer(41, "2", "carol");
  AddEndpoint(carol, "10.0.0.41", 6001);
  for (CloudUser* peer : {recorder, carol}) agent_.RemoveDeadUDPConnections(kStart + 31, peer);
  EXPECT_EQ(agent_.certificateRequests, std::vector<std::string>{"On RemoveDeadUDPConnections 10.0.0.40:6000"});
  EXPECT_EQ(startedTasks_, std::vector<std::string>{"6 carol 41"});
  EXPECT_TRUE(recorder->endpoints.empty());
  EXPECT_TRUE(carol->endpoints.empty());
}

// The receivers keep known senders' partial messages apart from strangers';
// each second's step tells them anew where peers, linked contacts and relays
// are, whatever changed unmarked.
TEST_F(Checks, EachSecondTheReceiversLearnWhereThePeersContactsAndRelaysAreBound) {
  CloudUser* bob = AddPeer(77, "1", "bob");
  AddEndpoint(bob, "10.0.0.7", 7000);
  AddContact(78, "carol")->endpoint.HostIP = "10.0.0.8";
  static_cast<NetworkContact*>(agent_.Contacts()[78])->endpoint.HostPort = 8000;
  AddContact(79, "dave");  // no link
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.0.0.1", 5000, "", "");
  const KnownSenders& bound = agent_.Known();
  const auto known = [&bound] {
    std::string text;
    for (const DatagramSource& source : {DatagramSource{"10.0.0.7", 7000}, DatagramSource{"10.0.0.7", 7001},
                                         DatagramSource{"10.0.0.8", 8000}, DatagramSource{"10.0.0.1", 5000},
                                         DatagramSource{"0.0.0.0", 0}})
      text += bound.IsKnownEndpoint(source) ? "1" : "0";
    return text;
  };
  EXPECT_EQ(known(), "00000");
  now_ += 1;
  agent_.RunAgentStep();
  EXPECT_EQ(known(), "10110");

  bob->endpoints.clear();
  agent_.RunAgentStep();
  EXPECT_EQ(known(), "10110") << "within the same second";
  now_ += 1;
  agent_.RunAgentStep();
  EXPECT_EQ(known(), "00110");

  agent_.RefreshUDPEndpoint(bob, "10.0.0.7", 7001, true);
  agent_.RunAgentStep();
  EXPECT_EQ(known(), "01110") << "a binding is published at the step that made it";
  EXPECT_TRUE(bound.IsKnownAddress("10.0.0.7")) << "the incoming list's and the budget's answer";
}

// Only what the receive gate opened under a key that its sender alone holds
// keeps the endpoint it came from alive, as a binding answer would: a call's
// media and messages hold its path through a silence of the bindings, and
// the 31 s rule counts from the last of them. A forgery, or a genuine message
// from elsewhere, moves nothing.
TEST_F(Checks, TrafficOpenedUnderItsSendersKeyKeepsTheEndpointItCameFromAlive) {
  constexpr uint32_t kPeer = 2000;  // above the own id: the peer's numbers are odd
  constexpr uint32_t kCall = 4242;
  agent_.SetMyID(kOwnId);
  CloudUser* peer = AddPeer(kPeer, "2", "bob");
  AddEndpoint(peer, "10.0.0.9", 4000);
  AddEndpoint(peer, "10.0.0.8", 4000);  // the best one, last
  auto* session = new NetworkSession(kCall);
  ASSERT_TRUE(session->Init(SeededExchange(kCall, 1), kOwnId, kPeer));
  session->Touch();
  AddContact(kPeer, "bob")->sessions[kCall] = session;
  NetworkSession peerSide(kCall);
  ASSERT_TRUE(peerSide.Init(SeededExchange(kCall, 1), kPeer, kOwnId));
  const std::string text(80, 'x');  // long enough that a forged try costs the key little

  struct Case {
    const char* name;
    const char* from;
    bool genuine;
    int64_t second;
    int64_t alive;  // the endpoint's last activity afterwards, from the start
  };
  uint32_t number = 11;
  for (const Case& c : {Case{"forged, at its endpoint", "10.0.0.9", false, 10, 0},
                        Case{"genuine, from an address it is not bound at", "10.0.0.7", true, 12, 0},
                        Case{"genuine, at its endpoint", "10.0.0.9", true, 20, 20}}) {
    SCOPED_TRACE(c.name);
    now_ = kStart + c.second;
    job_unit_context job;
    job.message_code = 142;  // a peer's text under the call's session
    job.datatype = 2;
    job.Sender_ID = kPeer;
    job.Receiver_ID = kOwnId;
    job.session_ssrc = kCall;
    job.group_timestamp = number;
    job.Str = c.from;
    job.remote_port = 4000;
    job.length = static_cast<uint32_t>(text.size() + 1);
    job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
    if (c.genuine) {
      ASSERT_TRUE(peerSide.Crypt(reinterpret_cast<const uint8_t*>(text.c_str()), number, job.length, job.data_buffer));
      number += 2;
    } else {
      std::memset(job.data_buffer, 0x5a, job.length);
    }
    agent_.RouteMessage(job);
    EXPECT_EQ(peer->endpoints.front().lastActivity, kStart + c.alive);
    EXPECT_EQ(peer->lastActivity, kStart + c.alive);
  }
  EXPECT_EQ(peer->endpoints.back().HostIP, "10.0.0.8") << "the best endpoint stays the binding's";
  EXPECT_EQ(agent_.RefusedFromNetwork(), 2u);

  agent_.RemoveDeadUDPConnections(kStart + 50, peer);
  ASSERT_EQ(peer->endpoints.size(), 1u) << "the endpoint that carried traffic 30 s ago stays";
  EXPECT_EQ(peer->endpoints.front().HostIP, "10.0.0.9");
}

// A bad-host pass that falls in the second a call's session runs out lets
// the call's own rule speak before the contact goes with the peer.
TEST_F(Checks, ABadHostsExpiredCallSessionIsHandedOverBeforeItsContactGoes) {
  agent_.SetMyID(kOwnId);
  std::vector<std::string> expired;
  agent_.SetSessionExpiryHandler([&](uint32_t contactId, NetworkSession& session) {
    expired.push_back(std::to_string(contactId) + " " + std::to_string(session.SessionID) + " " +
                      (agent_.FindContact(contactId) != nullptr ? "with contact" : "without"));
  });
  AddPeer(7, "2", "bob");
  NetworkContact* contact = AddContact(7, "bob");
  auto* session = new NetworkSession(4242);
  session->activityMs = SteadyMilliseconds() - 31000;
  contact->sessions[4242] = session;

  agent_.RemoveBadHosts(kStart + 21);
  EXPECT_EQ(expired, std::vector<std::string>{"7 4242 with contact"});
  EXPECT_EQ(agent_.Contacts().count(7), 0u);
  EXPECT_EQ(agent_.CloudUsers().count(7), 0u);
}

TEST_F(Checks, RemovingAContactTellsItsNameOnlyWhenItExisted) {
  AddLiveSession(AddContact(4, "bob"), 31);
  agent_.Contacts()[5] = nullptr;
  std::string name;
  EXPECT_TRUE(agent_.RemoveContact(4, name));
  EXPECT_EQ(name, "bob");
  name.clear();
  EXPECT_FALSE(agent_.RemoveContact(5, name));
  EXPECT_FALSE(agent_.RemoveContact(6, name));
  EXPECT_EQ(name, "");
  EXPECT_TRUE(agent_.Contacts().empty()) << "an empty entry is erased too";
}

TEST_F(Checks, RecordersAndSinksAreConnectedUnlessARecorderOwnsTheirEndpoint) {
  agent_.ConnectToRecorderEndpoint("COMMAND_REC_", kRecorderIp, kRecorderPort);
  const HostList relayers = agent_.CopyRelayerHosts();
  ASSERT_EQ(relayers.size(), 1u);
  EXPECT_EQ(relayers.front().HostType, "34");
  EXPECT_EQ(relayers.front().UserNumericID, 4000000000u);
  EXPECT_EQ(relayers.front().HostMAC, "MAC");

  // Calls routed through the recorder: a plain peer owns its endpoint too.
  AddEndpoint(AddPeer(41, "2", "carol"), kRecorderIp, kRecorderPort);
  agent_.ConnectToRecorderEndpoint("COMMAND_REC_", kRecorderIp, kRecorderPort);
  EXPECT_EQ(agent_.ConnectToSinkEndpoint("ME_LIVE_MSINK", kRecorderIp, kRecorderPort)->numericUserID, 41u);
  AddEndpoint(AddPeer(40, "34", "recorder"), kRecorderIp, kRecorderPort);
  agent_.ConnectToRecorderEndpoint("COMMAND_REC_", kRecorderIp, kRecorderPort);
  EXPECT_EQ(agent_.ConnectToSinkEndpoint("ME_LIVE_MSINK", "10.0.0.9", 7000), nullptr);
  EXPECT_EQ(agent_.ConnectToSinkEndpoint("ME_LIVE_MSINK", "", 7000), nullptr);
  EXPECT_EQ(agent_.ConnectToSinkEndpoint("ME_LIVE_MSINK", "10.0.0.9", 0), nullptr);
  EXPECT_EQ(agent_.certificateRequests,
            (std::vector<std::string>{"COMMAND_REC_ 127.0.0.1:5000", "COMMAND_REC_ 127.0.0.1:5000",
                                      "ME_LIVE_MSINK 10.0.0.9:7000"}));
  EXPECT_EQ(agent_.CopyRelayerHosts().size(), 1u) << "a sink is no relay node";
}

// The manager's loop with nothing waking it: a step, then the sleep that the
// agent asks for, on the test's clock to the millisecond.
class CheckSchedule : public Checks {
 protected:
  std::optional<std::chrono::milliseconds> Wait() {
    PassSchedule schedule;
    agent_.NextDue(schedule);
    return schedule.Wait(ms_ % 1000);
  }
  void Sleep(std::chrono::milliseconds wait) {
    ms_ += wait.count();
    now_ = kStart + ms_ / 1000;
  }
  // The whole seconds after the start at which the steps ran, up to
  // `lastSecond`; `afterStep` sees each step's second.
  std::vector<int64_t> StepsUntil(int64_t lastSecond, const std::function<void(int64_t)>& afterStep) {
    std::vector<int64_t> seconds;
    while (ms_ / 1000 <= lastSecond) {
      agent_.RunAgentStep();
      seconds.push_back(ms_ / 1000);
      afterStep(seconds.back());
      const std::optional<std::chrono::milliseconds> wait = Wait();
      if (!wait) {
        ADD_FAILURE() << "no deadline after the step at " << seconds.back() << " s";
        break;
      }
      Sleep(*wait);
      EXPECT_EQ(ms_ % 1000, PassSchedule::kSecondLag.count()) << "woken just after its second began";
    }
    return seconds;
  }

  int64_t ms_ = 0;  // since the start
};

TEST_F(CheckSchedule, NothingWakingTheAgentItsStepsComeWhenTheChecksFallDueAndKeepTheirPeriods) {
  agent_.SetMyID(kOwnId);
  agent_.AddRelayerHost("34", 4000000000u, "MAC", "10.0.0.1", 5000, "", "");
  AddEndpoint(AddPeer(50, "2", "carol", 1000), "10.0.0.50", 6000, 1000);
  agent_.AddPendingSessionPeer(60, 7, "");
  std::vector<int64_t> relayerChecks, badHostPasses, invitationsLeft;
  const std::vector<int64_t> steps = StepsUntil(70, [&](int64_t second) {
    if (agent_.certificateRequests.size() > relayerChecks.size()) relayerChecks.push_back(second);
    if (agent_.bindingRefreshes.size() > badHostPasses.size()) badHostPasses.push_back(second);
    invitationsLeft.push_back(static_cast<int64_t>(agent_.PendingSessionPeerCount()));
  });
  // 0: the new identity's relayer check; 1: the tasks owed by the first step;
  // then the bad-host passes (7 s), the relayer checks (13 s), the recorder
  // checks (29 s) and the invitation that expires after 60 s.
  EXPECT_EQ(steps, (std::vector<int64_t>{0, 1, 7, 13, 14, 21, 26, 28, 29, 35, 39, 42, 49, 52, 56, 58, 61, 63, 65, 70}));
  EXPECT_EQ(relayerChecks, (std::vector<int64_t>{0, 13, 26, 39, 52, 65}));
  EXPECT_EQ(badHostPasses, (std::vector<int64_t>{7, 14, 21, 28, 35, 42, 49, 56, 63, 70}));
  EXPECT_EQ(invitationsLeft[15], 1) << "at 58 s";
  EXPECT_EQ(invitationsLeft[16], 0) << "at 61 s";
}

TEST_F(CheckSchedule, TheHostRegistrationComesAfter200SecondsWithoutALiveSession) {
  std::vector<int64_t> registrations;
  StepsUntil(210, [&](int64_t second) {
    if (startedTasks_.size() > registrations.size()) registrations.push_back(second);
  });
  EXPECT_EQ(registrations, std::vector<int64_t>{201});
  EXPECT_EQ(startedTasks_, std::vector<std::string>{"5 - 0"});
}

// The capture countdown counts steps: they come at the pass gap until its
// last out-of-turn check, at 33.
TEST_F(CheckSchedule, AfterACaptureStartTheStepsComeAtThePassGapUntilTheCountdownsLastCheck) {
  agent_.SetMyID(kOwnId);
  agent_.RunAgentStep();
  Sleep(*Wait());
  agent_.RunAgentStep();
  ASSERT_GT(*Wait(), std::chrono::seconds(1));
  int wakes = 0;
  agent_.SetArrivalHook([&wakes] { ++wakes; });
  agent_.ResetCaptureEventCountDown();
  EXPECT_EQ(wakes, 1) << "a sleeping manager is woken to count down";
  int stepsAtTheGap = 0;
  for (; stepsAtTheGap < 100 && Wait() == PassSchedule::kPassGap; ++stepsAtTheGap) agent_.RunAgentStep();
  EXPECT_EQ(stepsAtTheGap, 77 - 33 + 1);
  EXPECT_EQ(agent_.CaptureEventCountDown(), 32);

  agent_.ResetLoginState();
  agent_.ResetCaptureEventCountDown();
  EXPECT_NE(*Wait(), PassSchedule::kPassGap) << "nothing counts down while unregistered";
}

// A step that routed messages owes the once-a-second tasks' run: they publish
// what the messages changed. A flood's strangers beyond one take's share are
// taken by the next step, at the pass gap's pace.
TEST_F(CheckSchedule, WorkLeftOrChangedByAStepBringsTheNextStepSooner) {
  Sleep(std::chrono::milliseconds(1500));
  agent_.RunAgentStep();
  EXPECT_EQ(*Wait(), std::chrono::milliseconds(5500) + PassSchedule::kSecondLag) << "the bad-host pass";

  for (size_t i = 0; i < IncomingMessageList::kStrangersPerTake + 10; ++i) {
    job_unit_context job;
    job.message_code = 143;
    job.datatype = 2;
    job.Str = "198.18.0." + std::to_string(i % 250);
    job.remote_port = 1024;
    CoreAgent::PushTask(0, &job, &agent_);
  }
  agent_.RunAgentStep();
  EXPECT_EQ(*Wait(), PassSchedule::kPassGap);
  agent_.RunAgentStep();
  EXPECT_EQ(*Wait(), std::chrono::milliseconds(500) + PassSchedule::kSecondLag) << "the tasks' run it owes";
  Sleep(*Wait());
  agent_.RunAgentStep();
  EXPECT_EQ(*Wait(), std::chrono::milliseconds(5000)) << "the bad-host pass again";
}

// The agent certified by the stand-in as "alice", whose key also signs the
// record commands.
class RecorderCheck : public Checks {
 protected:
  void SetUp() override {
    Checks::SetUp();
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    agent_.AddWebServiceHost("22", 1, "MAC", standIn_.Host(), 80, standIn_.PublicKeyText(), "",
                             WebServiceStandIn::kServicePath);
    LoginContext login;
    login.AgentVersion = "Vistrel 1.0|osx";
    std::string numericId, userType, errorText;
    ASSERT_EQ(agent_.RegisterAgentCertificate(login, kOwnName, "front--sid--token--group--options", numericId, userType,
                                              errorText),
              ClientCoreAgent::kRegistered)
        << errorText;
    ASSERT_EQ(agent_.GetMyNumericID(), kOwnId);
    command_ = standIn_.Sign(std::string("{\"RequestName\": \"StartRecordRequest\", \"UserName\": \"") + kOwnName +
                             "\", \"TrafficFogKey\": \"fog-key-text\", \"SessionID\": \"42\", \"HostType\": \"34\","
                             " \"IP\": \"" +
                             kRecorderIp + "\", \"Port\": \"" + std::to_string(kRecorderPort) + "\"}");
    ASSERT_FALSE(command_.empty());
    agent_.SetCurrentRecordCommand(command_);
  }
  // The check's own handshake request for the recorder it does not find.
  size_t RecorderRequests() const {
    return Requests(std::string("checkMyRecorderConnection ") + kRecorderIp + ":" + std::to_string(kRecorderPort));
  }
  std::vector<job_unit_context> ServerErrors() {
    std::vector<job_unit_context> errors;
    for (const job_unit_context& job : application_.WaitFor(0))
      if (job.message_code == 179) errors.push_back(job);
    return errors;
  }

  WebServiceStandIn standIn_{folder_.Path()};
  std::string command_;
};

TEST_F(RecorderCheck, RunsEvery29SecondsAndOutOfTurnWhileACaptureStarts) {
  const struct {
    int64_t second;
    size_t runs;  // in all, after the check at that second
  } turns[] = {{28, 0}, {29, 1}, {57, 1}, {58, 2}};
  for (const auto& turn : turns) {
    agent_.RecorderCheckup(kStart + turn.second);
    EXPECT_EQ(RecorderRequests(), turn.runs) << "at " << turn.second << " s";
  }

  agent_.ResetCaptureEventCountDown();
  std::vector<int32_t> ranAt;
  for (int step = 0; step < 80; ++step) {
    const int32_t countdown = agent_.CaptureEventCountDown();
    const size_t before = RecorderRequests();
    agent_.RecorderCheckup(kStart + 60);
    if (RecorderRequests() > before) ranAt.push_back(countdown);
  }
  EXPECT_EQ(ranAt, (std::vector<int32_t>{66, 33}));
  EXPECT_EQ(agent_.CaptureEventCountDown(), -3) << "it goes on below 0";

  agent_.ResetLoginState();
  agent_.ResetCaptureEventCountDown();
  for (int64_t second = 60; second < 200; ++second) agent_.RecorderCheckup(kStart + second);
  EXPECT_EQ(agent_.CaptureEventCountDown(), 77) << "nothing runs while unregistered";
  EXPECT_EQ(RecorderRequests(), 4u);
}

TEST_F(RecorderCheck, TheSecondFailedCheckInARowWarnsTheApplicationAndAPassingOneDisarms) {
  // A plain peer in a call, routed where the recorder should be: that is no
  // recorder.
  CloudUser* bob = AddPeer(77, "2", "bob");
  AddEndpoint(bob, kRecorderIp, kRecorderPort);
  NetworkContact* contact = AddContact(77, "bob");
  AddLiveSession(contact, 31);
  contact->endpoint = HostDataSet("35", 77, "", kRecorderIp, kRecorderPort, "", "", 0);

  const struct {
    int64_t second;
    bool recorderConnected;
    size_t errors;  // 179s in all after the check at that second
  } turns[] = {
      {29, false, 0},   // the first failure only arms
      {58, false, 1},   // the second warns
      {87, false, 2},   // and each further one
      {116, true, 2},   // a passing check disarms
      {145, false, 2},  // so the next failure only arms again
      {174, false, 3},
  };
  for (const auto& turn : turns) {
    if (turn.recorderConnected) AddEndpoint(AddPeer(40, "34", "recorder", turn.second), kRecorderIp, kRecorderPort);
    if (!turn.recorderConnected && agent_.CloudUsers().count(40) != 0) {
      delete agent_.CloudUsers()[40];
      agent_.CloudUsers().erase(40);
    }
    // Out of turn the failure counts for nothing.
    agent_.ResetCaptureEventCountDown();
    for (int step = 0; step < 12; ++step) agent_.RecorderCheckup(kStart + turn.second - 1);
    agent_.RecorderCheckup(kStart + turn.second);
    EXPECT_EQ(ServerErrors().size(), turn.errors) << "at " << turn.second << " s";
  }
  for (const job_unit_context& error : ServerErrors()) {
    EXPECT_EQ(error.datatype, 2);
    EXPECT_TRUE(error.abort);
    EXPECT_EQ(error.Sender_ID, kOwnId);
    EXPECT_EQ(error.Receiver_ID, kOwnId);
    EXPECT_EQ(error.session_ssrc, agent_.SessionSSRC());
    EXPECT_EQ(error.message_text, kFailureText);
  }

  // A call that leaves the recorder's route fails the check too.
  AddEndpoint(AddPeer(40, "34", "recorder", 180), kRecorderIp, kRecorderPort);
  agent_.RecorderCheckup(kStart + 203);
  contact->endpoint = HostDataSet("35", 77, "", "10.0.0.77", 4000, "", "", 0);
  agent_.RecorderCheckup(kStart + 232);
  agent_.RecorderCheckup(kStart + 261);
  EXPECT_EQ(ServerErrors().size(), 4u);
  EXPECT_NE(LogText().find("[WARNING] checkMyRemoteContactsConnectionToRecorder  U=77  IP=10.0.0.77  port=4000    "),
            std::string::npos);
}

TEST_F(RecorderCheck, OnlyAVerifiedCommandNamingThisUserHasARecorder) {
  AddEndpoint(AddPeer(40, "34", "recorder"), kRecorderIp, kRecorderPort);
  const std::string forBob = standIn_.Sign(std::string("{\"RequestName\": \"StartRecordRequest\", \"UserName\": "
                                                       "\"bob\", \"HostType\": \"34\", \"IP\": \"") +
                                           kRecorderIp + "\", \"Port\": \"" + std::to_string(kRecorderPort) + "\"}");
  std::string forged = command_;
  forged.replace(forged.find("<SessionID>42<"), 14, "<SessionID>43<");
  const struct {
    const char* label;
    std::string text;
    int status;
  } cases[] = {
      {"own command", command_, 1},
      {"another user's", forBob, 0},
      {"a changed byte", forged, 0},
      {"ten characters", "0123456789", 0},
      {"none", "", 0},
  };
  for (const auto& c : cases) {
    agent_.SetCurrentRecordCommand(c.text);
    int status = -2;
    CloudUser* recorder = agent_.FindMyRecorder(status, 'L');
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_EQ(recorder != nullptr, c.status == 1) << c.label;
  }
  agent_.SetCurrentRecordCommand("");
  agent_.LiveSinkCommands().push_back(command_);
  int status = -2;
  EXPECT_NE(agent_.FindMyRecorder(status, 0), nullptr) << "a live-sink command serves when nothing is recorded";
  EXPECT_EQ(agent_.FindMyRecorder(status, 'L'), nullptr);
}

// Far ends on loopback, each with the session key of its seed.
class RecorderCheckOnLoopback : public RecorderCheck {
 protected:
  struct FarEnd {
    AgentTestInbox inbox;
    NetDatagramModule receiver{""};
    uint16_t port = 0;
    uint32_t id = 0;
    uint8_t seed = 0;
    CloudUser* peer = nullptr;
  };
  void SetUp() override {
    RecorderCheck::SetUp();
    agent_.StartUDPRemoteReceiver(0);
  }
  void TearDown() override {
    for (auto& end : ends_) end->receiver.StopReceiver();
    agent_.StopNetworkAgentRoutine();
  }
  FarEnd& AddFarEnd(uint32_t id, const char* userType, uint8_t seed) {
    auto& end = *ends_.emplace_back(std::make_unique<FarEnd>());
    end.port = static_cast<uint16_t>(end.receiver.StartRandomPortReceiver(&AgentTestInbox::Collect, &end.inbox));
    EXPECT_GT(end.port, 0);
    end.id = id;
    end.seed = seed;
    end.peer = AddPeer(id, userType, "user" + std::to_string(id), 0);
    AddEndpoint(end.peer, kRecorderIp, end.port);
    EXPECT_TRUE(end.peer->CreateSession(SeededExchange(0, seed), kOwnId));
    return end;
  }
  std::string Sign(const char* requestName, const std::string& fields) {
    return standIn_.Sign(std::string("{\"RequestName\": \"") + requestName + "\", \"UserName\": \"" + kOwnName +
                         "\", " + fields + "}");
  }
  // What reached the far end since last asked: code and text, in order.
  std::vector<std::string> Received(FarEnd& end, size_t count) {
    std::vector<std::string> texts;
    const auto messages = end.inbox.WaitFor(seen_[&end] + count);
    for (size_t i = seen_[&end]; i < messages.size(); ++i) {
      const std::vector<uint8_t> plain = DecryptAsPeer(messages[i], end.id, kOwnId, end.seed);
      texts.push_back(std::to_string(messages[i].message_code) + " " +
                      std::string(reinterpret_cast<const char*>(plain.data())));
    }
    seen_[&end] = messages.size();
    return texts;
  }

  std::vector<std::unique_ptr<FarEnd>> ends_;
  std::map<FarEnd*, size_t> seen_;
};

TEST_F(RecorderCheckOnLoopback, TheRecorderTheSinkAndThePeersAreToldUntilTheyAcknowledge) {
  FarEnd& recorder = AddFarEnd(40, "34", 4);
  FarEnd& sink = AddFarEnd(50, "2", 5);
  FarEnd& bob = AddFarEnd(77, "2", 7);
  const std::string recorderAt =
      "\"HostType\": \"34\", \"IP\": \"127.0.0.1\", \"Port\": \"" + std::to_string(recorder.port) + "\"";
  const std::string record = Sign("StartRecordRequest", recorderAt);
  const std::string live = Sign("StartLiveMonitoringRequest", recorderAt +
                                ", \"SinkNodeType\": \"34\", \"SinkNodeIP\": "
                                "\"127.0.0.1\", \"SinkNodePort\": \"" +
                                    std::to_string(sink.port) + "\", \"Data\": \"9\"");
  std::string forged = live;
  forged.replace(forged.find("<Data>9<"), 8, "<Data>8<");
  agent_.SetCurrentRecordCommand(record);
  agent_.LiveSinkCommands() = {forged, live};
  NetworkContact* contact = AddContact(77, "user77");
  AddLiveSession(contact, 31);
  contact->sessionInfos = "session-infos-text";

  agent_.RecorderCheckup(kStart + 29);
  EXPECT_EQ(Received(recorder, 3), (std::vector<std::string>{"85 " + live, "85 " + record, "75 session-infos-text"}));
  EXPECT_EQ(Received(sink, 2), (std::vector<std::string>{"85 " + live, "78 " + record}));
  EXPECT_EQ(Received(bob, 1), std::vector<std::string>{"78 " + record});

  recorder.peer->captureStatuses = {live, record};
  sink.peer->captureStatuses = {live};
  agent_.RecorderCheckup(kStart + 58);
  EXPECT_EQ(Received(recorder, 2), (std::vector<std::string>{"85 " + live, "75 session-infos-text"}))
      << "a live-sink command goes to the recorder at every check";
  EXPECT_EQ(Received(sink, 1), std::vector<std::string>{"78 " + record});
  EXPECT_EQ(Received(bob, 1), std::vector<std::string>{"78 " + record});
  EXPECT_EQ(LogText().find("session-infos-text"), std::string::npos) << "the description holds a session key";
}

}  // namespace
