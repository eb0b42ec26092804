// Worker task 5 end to end against the stand-in web service: the own hosts
// are published, the relay that the service names is filed only when it is a
// usable address, and the result reaches the application as 175.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/AgentTestInbox.h"

namespace {

class HostRegistrationTask : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standIn_.Started()) << standIn_.Failure(); }

  void Prepare(int webTaskValue) {
    agent_.Initialize("agent under test", webTaskValue);
    agent_.SetMyID(1234);
    agent_.AddWebServiceHost("22", 1, "MAC", standIn_.Host(), 80, standIn_.PublicKeyText(), "",
                             WebServiceStandIn::kServicePath);
    agent_.AddMyHost("36", 4000, "10.0.0.1", 0);
  }
  // Runs task 5 and returns its result message.
  job_unit_context Register() {
    const size_t before = application_.WaitFor(0).size();
    EXPECT_TRUE(agent_.StartWorkerTask(WTASK_HOST_REGISTRATION, nullptr, "", "", 1234, 0, 0, 0));
    const auto received = application_.WaitFor(before + 1);
    EXPECT_EQ(received.size(), before + 1);
    return received.empty() ? job_unit_context() : received.back();
  }
  std::string Relayers() {
    std::string text;
    for (const HostDataSet& host : agent_.CopyRelayerHosts())
      text += host.HostType + "@" + host.HostIP + ":" + std::to_string(host.HostPort) + " ";
    return text;
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  AgentTestInbox application_;
  ClientCoreAgent agent_{&AgentTestInbox::Collect, &application_, folder_.File("agent.log")};
};

TEST_F(HostRegistrationTask, OnlyAUsableRelayAddressIsFiled) {
  Prepare(0);
  const struct {
    const char* ip;
    const char* port;
    const char* relayers;
  } cases[] = {
      {"relay.example", "5000", ""},
      {"127.0.0.9", "70000", ""},
      {"127.0.0.9", "", ""},
      {"127.0.0.9", "5000", "34@127.0.0.9:5000 "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(standIn_.Configure(std::string("{\"registration\": {\"UserNumID\": \"1234\", \"IP\": \"") + c.ip +
                                   "\", \"Port\": \"" + c.port + "\"}}"));
    const job_unit_context result = Register();
    EXPECT_EQ(result.message_code, 175);
    EXPECT_EQ(result.Sender_ID, 1234u);
    EXPECT_FALSE(result.abort) << c.ip << ":" << c.port;
    EXPECT_EQ(Relayers(), c.relayers) << c.ip << ":" << c.port;
    EXPECT_EQ(agent_.RegistrationRelayerIp(), c.ip);
  }
  EXPECT_NE(standIn_.Records().back().find("\"IP\": \"10.0.0.1\", \"Port\": \"4000\""), std::string::npos);
}

TEST_F(HostRegistrationTask, ARefusedRegistrationReportsTheAbort) {
  Prepare(0);
  ASSERT_TRUE(standIn_.Configure("{\"refuse\": {\"UserHostInfosRegistration\": \"DENIED\"}}"));
  EXPECT_TRUE(Register().abort);
  EXPECT_NE(ReadWholeFile(folder_.File("agent.log")).find("HOST REGISTRATION ERROR "), std::string::npos);
}

TEST_F(HostRegistrationTask, WithWebTasksDisabledTheResultComesWithoutARequest) {
  Prepare(-1);
  EXPECT_FALSE(Register().abort);
  EXPECT_TRUE(standIn_.Records().empty());
}

}  // namespace

namespace {

// The agent with the kill handler observed.
class KillObserved : public ClientCoreAgent {
 public:
  using ClientCoreAgent::ClientCoreAgent;
  std::vector<std::string> targets;

 protected:
  void ProcessRequestToKillTarget(const std::string& userName) override { targets.push_back(userName); }
};

job_unit_context KillOrder(uint8_t datatype) {
  job_unit_context job;
  job.message_code = 107;
  job.datatype = datatype;
  static const char kTarget[] = "target-user";
  job.length = sizeof kTarget;
  job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
  std::memcpy(job.data_buffer, kTarget, job.length);
  return job;
}

TEST(CertifiedAgent, TakesItsIdFromTheCertificateAndOrdersKillsOnlyAsAnAdministratorsBridge) {
  ScratchFolder folder;
  WebServiceStandIn standIn(folder.Path());
  ASSERT_TRUE(standIn.Started()) << standIn.Failure();
  AgentTestInbox application;
  KillObserved agent(&AgentTestInbox::Collect, &application, folder.File("agent.log"));
  agent.Initialize("agent under test", 0);
  std::vector<int> started;
  agent.SetWorkerTaskObserver([&started](const WorkerTaskContext& task) { started.push_back(task.type); });
  agent.AddWebServiceHost("22", 1, "MAC", standIn.Host(), 80, standIn.PublicKeyText(), "",
                          WebServiceStandIn::kServicePath);
  for (const char* type : {"2", "3"}) {
    ASSERT_TRUE(standIn.Configure(std::string("{\"user\": {\"Name\": \"Admin\", \"UserNumID\": \"1234\", "
                                              "\"CertificateUserLoginTime\": \"t\", \"TrafficFogKey\": \"fog\", "
                                              "\"TypeOfUser\": \"") +
                                  type + "\", \"Language\": \"en\", \"UserFeaturesCode\": \"0\", \"vbhMode\": \"0\"}}"));
    std::string numericId, userType, errorText;
    ASSERT_EQ(agent.RegisterAgentCertificate(LoginContext(), "admin", "front--sid--tok", numericId, userType,
                                             errorText),
              ClientCoreAgent::kRegistered)
        << errorText;
    EXPECT_EQ(agent.GetMyNumericID(), 1234u);
    EXPECT_EQ(agent.Builder().AuthenticationProof(), "front--sid--tok");
    for (uint8_t datatype : {3, 2}) {
      job_unit_context order = KillOrder(datatype);
      agent.RouteMessage(order);
    }
  }
  EXPECT_EQ(agent.targets, std::vector<std::string>{"target-user"}) << "type 3 from the bridge only";
  EXPECT_EQ(started, (std::vector<int>{WTASK_HOST_REGISTRATION, WTASK_HOST_REGISTRATION}));
  const std::string log = ReadWholeFile(folder.File("agent.log"));
  EXPECT_NE(log.find("  ----INCOMMING.  COMMAND_SEND_TERMINATE_ORDER to:  target-user . "), std::string::npos);
  EXPECT_NE(log.find("REFUSED COMMAND_SEND_TERMINATE_ORDER: datatype=2"), std::string::npos);
  EXPECT_NE(log.find("REFUSED COMMAND_SEND_TERMINATE_ORDER: datatype=3 addr= port=0 user type=2"), std::string::npos);
  application.WaitFor(2);  // the two host registrations' results
}

}  // namespace
