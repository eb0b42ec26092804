#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "client/engine/LoginSession.h"
#include "common/xml/XmlDataParser.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A controller whose registration the test steers, and which remembers its
// message boxes instead of showing them.
class Steered : public OrvikCommon {
 public:
  bool registered = false;
  int completedLogins = 0;
  std::vector<std::string> messages;

 protected:
  bool IsAgentRegistered() override { return registered; }
  bool CompleteLogin() override {
    ++completedLogins;
    return true;
  }
  bool showMessage(const std::string& text, int /*timeoutMs*/, uint8_t /*flag*/, bool /*question*/,
                   const job_unit_context* /*job*/) override {
    messages.push_back(text);
    return false;
  }
};

using Controller = Prepared<Steered>;

// A local job holding the text and its NUL, as the control queue hands it on.
struct LocalJob {
  explicit LocalJob(uint8_t code, const std::string& text) {
    job.message_code = code;
    job.datatype = 3;
    GiveTextPayload(job, text);
  }
  ~LocalJob() { std::free(job.data_buffer); }
  job_unit_context job;
};

const char* const kTokens15 =
    "front--sid12--TOK3N--t3--t4--contract--site--tgid--tgname--tname--tid--emerg--rec--profile--inip";

std::string LoginText(const std::string& port, const std::string& tokens, const std::string& protocol) {
  return port + "|ip|7|Full Name|d|e|alice|8|x|" + tokens + "|" + protocol + "|auth|web.example|addr|/base|f15";
}

TEST(LoginText, SixteenFieldsWithFifteenTokensFillTheRecordAndTheContext) {
  Controller controller;
  controller.Session()->RELAY_SERVER_IP = "10.0.0.2";
  ASSERT_TRUE(controller.SplitLoginData(LoginText("0", kTokens15, "http") + "|extra"));
  controller.AssignLoginData();
  const SessionRecord& record = *controller.Session();
  EXPECT_EQ(record.REMOTE_PORT, 0);
  EXPECT_EQ(record.RELAY_SERVER_IP, "");
  EXPECT_EQ(record.LOCAL_UIDNAME, "alice");
  EXPECT_EQ(record.LOCAL_FULL_NAME, "Full Name");
  EXPECT_EQ(record.WEBSERVER_NAME, "web.example");
  EXPECT_EQ(record.WEBSERVER_QUARNEL_BASEPATH, "/base");
  const LoginContext& login = controller.Login();
  EXPECT_EQ(login.frontend, "front");
  EXPECT_EQ(login.quarnelUid, "alice");
  const std::vector<std::string> contract = {login.contractId,   login.siteIdArg,     login.terminalGroupId,
                                             login.terminalGroupName, login.terminalName, login.terminalId,
                                             login.emergencyFlag, login.recordingFlag};
  EXPECT_EQ(contract, (std::vector<std::string>{"contract", "site", "tgid", "tgname", "tname", "tid", "emerg", "rec"}));
  EXPECT_EQ(login.profileTypeCode, "profile");
  EXPECT_EQ(login.iNipData, "inip");
  EXPECT_EQ(login.webserviceProtocolArg, "http");
  EXPECT_EQ(login.AgentVersion, controller.Agent()->AgentName());
}

TEST(LoginText, FourteenTokensKeepTheOldContextAndARelayPortKeepsItsLowBits) {
  Controller controller;
  ASSERT_TRUE(controller.SplitLoginData(LoginText("0", kTokens15, "http")));
  controller.AssignLoginData();
  ASSERT_TRUE(controller.SplitLoginData(LoginText("70001x", "a--b--c--d--e--f--g--h--i--j--k--l--m--n", "https")));
  controller.AssignLoginData();
  EXPECT_EQ(controller.Session()->REMOTE_PORT, 70001 & 0xFFFF);
  EXPECT_EQ(controller.Login().contractId, "contract");
  EXPECT_EQ(controller.Login().iNipData, "inip");
  EXPECT_EQ(controller.Login().webserviceProtocolArg, "https");
}

TEST(LoginText, FifteenFieldsChangeOnlyTheFieldList) {
  Controller controller;
  LocalJob login(101, "0|ip|7|Full|d|e|alice|8|x|" + std::string(kTokens15) + "|http|auth|web|addr|/base");
  controller.OnLoginData(login.job, false);
  EXPECT_EQ(controller.Session()->loginFields.size(), 15u);
  EXPECT_EQ(controller.Session()->LOCAL_UIDNAME, "");
  EXPECT_EQ(controller.completedLogins, 0);
  const std::string log = controller.Log();
  EXPECT_NE(log.find("LOGIN Data:::::Splitting string \" 0|ip|7|Full|d|e|alice|8|x||http|auth|web|addr|/base \" "
                     "into tokens: "),
            std::string::npos);
  EXPECT_EQ(log.find("TOK3N"), std::string::npos);
}

TEST(LoginText, ASecondLoginLogsTheFirstUserOffAndWaitsTwoSeconds) {
  Controller controller;
  controller.registered = true;
  controller.Session()->loggedIn = 1;
  LocalJob login(111, LoginText("0", kTokens15, "http"));
  controller.OnLoginData(login.job, true);
  EXPECT_EQ(controller.completedLogins, 1);
  EXPECT_EQ(controller.TestClock().Pauses(),
            (std::vector<microseconds>{milliseconds(60), microseconds(30100), milliseconds(1300),
                                       milliseconds(2000), milliseconds(2000)}));
  EXPECT_NE(controller.Log().find(" !!!!! FROM EXTERNAL_LOGIN "), std::string::npos);
}

TEST(LoginDocument, APcContextWithoutQuarnelUidLogsInWithAnEmptyUserName) {
  Controller controller;
  LocalJob login(119,
                 "<Params><task>PCContext</task><clientLoginSessionId>sid12</clientLoginSessionId>"
                 "<clientLoginSessionToken>TOK3N</clientLoginSessionToken><frontend>front</frontend>"
                 "<webserviceProtocolArg>http</webserviceProtocolArg><webserviceHostArg>web.example</webserviceHostArg>"
                 "</Params>");
  controller.OnLoginDocument(login.job);
  EXPECT_EQ(controller.completedLogins, 1);
  const SessionRecord& record = *controller.Session();
  EXPECT_EQ(record.LOCAL_UIDNAME, "");
  EXPECT_EQ(record.WEB_SESSION_TOKENS, "front--sid12--TOK3N----");
  EXPECT_EQ(record.WEBSERVER_NAME, "web.example");
  EXPECT_EQ(controller.Login().clientLoginSessionToken, "TOK3N");
  EXPECT_EQ(controller.Log().find("TOK3N"), std::string::npos);
}

TEST(LoginDocument, OtherTasksAndTextsThatDoNotParseLogNobodyIn) {
  Controller controller;
  for (const char* text : {"<Params><task>pccontext</task></Params>", "<Params><task>PCContext</task>"}) {
    LocalJob login(119, text);
    controller.OnLoginDocument(login.job);
  }
  EXPECT_EQ(controller.completedLogins, 0);
}

TEST(Registration, TheProtocolPicksTheWebHostType) {
  const struct {
    const char* protocol;
    const char* hostType;
  } cases[] = {{"http", "22"}, {"HTTP", "27"}, {"https", "27"}, {"", "27"}};
  for (const auto& c : cases) {
    Controller controller;
    LoginContext login;
    login.webserviceProtocolArg = c.protocol;
    std::string numericId, userType;
    // Nothing listens on port 9 of loopback: the registration fails at once.
    EXPECT_FALSE(controller.RegisterCertificate(login, "127.0.0.1:9", "/api-xml/clientservice.xml.php", "alice",
                                                "tokens", numericId, userType));
    ASSERT_EQ(controller.Agent()->Builder().WebServiceHosts().size(), 1u) << c.protocol;
    EXPECT_EQ(controller.Agent()->Builder().WebServiceHosts().front().HostType, c.hostType) << c.protocol;
    EXPECT_NE(controller.Log().find(" CERTIFICATE REGISTRATION ERROR : "), std::string::npos);
  }
}

TEST(Registration, AHostOrPathThatCouldBendTheUrlSendsNothing) {
  const struct {
    const char* host;
    const char* path;
  } cases[] = {{"user@127.0.0.1:9", "/api"}, {"127.0.0.1:9/x", "/api"}, {"127.0.0.1:9", "/a?b/api"},
               {"127.0.0.1:9", "api"}, {"", "/api"}};
  for (const auto& c : cases) {
    Controller controller;
    std::string numericId, userType;
    EXPECT_FALSE(controller.RegisterCertificate(LoginContext(), c.host, c.path, "alice", "tokens", numericId,
                                                userType));
    EXPECT_TRUE(controller.Agent()->Builder().WebServiceHosts().empty()) << c.host << " " << c.path;
    EXPECT_NE(controller.Log().find("invalid web service host or path"), std::string::npos);
  }
}

TEST(LoginSession, OnlyTheWholeSessionIdAndTokenOfTheLoginMatch) {
  SessionRecord record;
  record.LOCAL_UIDNAME = "alice-uid";
  record.WEB_SESSION_TOKENS = "front--sid12--TOK3N--g--v";
  const struct {
    const char* sessionId;
    const char* token;
    bool matches;
  } cases[] = {
      {"sid12", "TOK3N", true},       {"alice-uid", "TOK3N", true},  {"sid12", "", false},
      {"sid12", "TOK3", false},       {"sid12", "OK3N", false},      {"sid12", "TOK3N--g", false},
      {"sid1", "TOK3N", false},       {"front", "TOK3N", false},     {"sid12", "front", false},
      {"d12--TOK3N", "TOK3N", false}, {"", "TOK3N", false},          {"sid12", "sid12", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesLoginSession(record, c.sessionId, c.token), c.matches) << c.sessionId << " / " << c.token;
  record.WEB_SESSION_TOKENS = "front";
  EXPECT_FALSE(MatchesLoginSession(record, "alice-uid", "x")) << "no token in the login: nothing matches";
}

class CallRequests : public ::testing::Test {
 protected:
  CallRequests() {
    controller_.Session()->LOCAL_UIDNAME = "alice-uid";
    controller_.Session()->WEB_SESSION_TOKENS = "front--sid12--TOK3N--g--v";
    controller_.Agent()->SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      std::lock_guard<std::mutex> lock(mutex_);
      started_.push_back(std::to_string(task.type) + " " + task.text1 + " " + task.text2);
    });
  }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

  Controller controller_;
  std::mutex mutex_;
  std::vector<std::string> started_;
};

TEST_F(CallRequests, AnAcceptedRequestGoesToTheWebServiceWithThePlatform) {
  LocalJob request(113, "sid12|TOK3N|peer|site|appt|999|1");
  controller_.OnCallRequest(request.job);
  EXPECT_EQ(Started(), std::vector<std::string>{"13 ValidateUserVideoCallRequestParams sid12|TOK3N|peer|site|appt|999|1|osx"});
  const std::string log = controller_.Log();
  EXPECT_NE(log.find("loginSessionID :  sid12  loginSessionToken :     remoteUserSvvMasterUIID :  peer "), std::string::npos);
  EXPECT_EQ(log.find("TOK3N"), std::string::npos);
}

TEST_F(CallRequests, ARequestOfAnotherLoginIsRejectedAndAShortOneIgnored) {
  LocalJob foreign(113, "sid12|T0K3N|peer|site|appt|999|1");
  controller_.OnCallRequest(foreign.job);
  LocalJob shortRequest(113, "sid12|TOK3N|peer|site|appt|999");
  const std::string before = controller_.Log();
  controller_.OnCallRequest(shortRequest.job);
  EXPECT_EQ(controller_.Log(), before) << "six fields: no log line";
  EXPECT_TRUE(Started().empty());
  EXPECT_NE(before.find("!!! REJECTED CALL_REQUEST :  sid12||peer|site|appt|999|1  "), std::string::npos);
  EXPECT_EQ(before.find("T0K3N"), std::string::npos);
}

TEST_F(CallRequests, ACallTerminalDocumentGoesOnWithTheAgentVersion) {
  LocalJob request(119,
                   "<Params><task>CallTerminal</task><clientLoginSessionId>sid12</clientLoginSessionId>"
                   "<clientLoginSessionToken>TOK3N</clientLoginSessionToken><remoteQuarnelUid>peer</remoteQuarnelUid>"
                   "</Params>");
  controller_.OnLoginDocument(request.job);
  const std::vector<std::string> started = Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].rfind("13 ValidateCallRequestXmlParams ", 0), 0u);
  EXPECT_NE(started[0].find("AgentVersion"), std::string::npos);
  EXPECT_EQ(controller_.Log().find("TOK3N"), std::string::npos);
  EXPECT_EQ(controller_.completedLogins, 0);
}

}  // namespace

namespace {

// Texts made of the separators and a few characters, in every length up to a
// few hundred: none may crash the handlers or leave a token in the log.
TEST(LoginInput, ArbitraryTextsAreHandledWithoutHarm) {
  Controller controller;
  controller.Session()->WEB_SESSION_TOKENS = "front--sid12--TOK3N--g--v";
  std::mt19937 random(20261216);
  const std::string alphabet = "||||--ab<>/P";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t length = random() % 300;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    for (uint8_t code : {101, 113, 119}) {
      LocalJob job(code, text);
      if (code == 119) {
        controller.OnLoginDocument(job.job);
      } else if (code == 113) {
        controller.OnCallRequest(job.job);
      } else {
        controller.OnLoginData(job.job, false);
      }
    }
  }
  EXPECT_EQ(controller.Log().find("TOK3N"), std::string::npos);
}

}  // namespace
