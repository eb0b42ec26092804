// The web transport against the stand-in web service over real HTTP on
// loopback, and the readers of web answers.

#include <gtest/gtest.h>

#include <string>

#include "agent/MsgBuilder.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"

namespace {

constexpr const char* kPing =
    "<?xml version=\"1.0\" ?><Request version=\"0.1\"><RequestName>Ping</RequestName></Request>";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WebRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    builder_.SetClock([this] { return now_; });
  }

  int Send(std::string& answer, std::string& errorText, const std::string& path = WebServiceStandIn::kServicePath,
           int32_t transport = MsgBuilder::kTransportHttp) {
    std::string request = kPing;
    return builder_.SendWebRequest("PingOrigin", standIn_.PublicKeyText(), standIn_.Host(), path, 80, request, answer,
                                   errorText, transport);
  }
  std::string LogText() const { return ReadWholeFile(folder_.File("agent.log")); }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  MsgBuilder builder_{folder_.File("agent.log")};
  int64_t now_ = 1000000;
};

TEST_F(WebRequest, AnswersUpToTheDecryptionLimitAreRead) {
  const struct {
    const char* answerBytes;
    int result;
    bool decrypted;
  } cases[] = {
      {"null", 0, true},
      {"1048575", 0, true},
      {"1048576", -1, false},
      {"0", -1, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(standIn_.Configure(std::string("{\"answer_bytes\": ") + c.answerBytes + "}"));
    std::string answer, errorText;
    EXPECT_EQ(Send(answer, errorText), c.result) << c.answerBytes;
    EXPECT_EQ(Contains(answer, "<Status>UNKNOWN_REQUEST</Status>"), c.decrypted) << c.answerBytes;
    const std::string refusal = " NOT ENOUGH MEMORY TO DECRYPT SERVER DATA";
    EXPECT_EQ(errorText.size() >= refusal.size() &&
                  errorText.compare(errorText.size() - refusal.size(), refusal.size(), refusal) == 0,
              !c.decrypted)
        << c.answerBytes << ": " << errorText;
  }
  const auto records = standIn_.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(Contains(records[0], "\"request\": \"Ping\"")) << records[0];
}

TEST_F(WebRequest, AnUnknownPathFailsWithTheTransferError) {
  std::string answer, errorText;
  EXPECT_EQ(Send(answer, errorText, "/nowhere"), -1);
  EXPECT_EQ(errorText.rfind("REQUEST FAILED : \n URL: http://" + standIn_.Host() + "/nowhere", 0), 0u) << errorText;
  EXPECT_TRUE(answer.empty());
  EXPECT_TRUE(standIn_.Records().empty());
}

TEST_F(WebRequest, AUdpHostGetsNoRequestButTheRequestIsLogged) {
  const int32_t transport = MsgBuilder::GetTransportOfHostType("31", nullptr);
  std::string answer, errorText;
  std::string request = kPing;
  EXPECT_EQ(builder_.SendWebRequest("PingOrigin", standIn_.PublicKeyText(), standIn_.Host(),
                                    WebServiceStandIn::kServicePath, 80, request, answer, errorText, transport),
            MsgBuilder::kUnsupportedTransport);
  EXPECT_TRUE(Contains(request, "Zq4VnT8wRk2LmXc7Hs9Pd")) << "the request holds the envelope";
  EXPECT_TRUE(standIn_.Records().empty());
  EXPECT_TRUE(Contains(LogText(), "\n r_url = " + standIn_.Host() + WebServiceStandIn::kServicePath +
                                      "\n r_length= " + std::to_string(request.size()) + "\n r_origin=  PingOrigin"));
  builder_.ReportWebServerError("AfterUdp");
  const std::string log = LogText();
  EXPECT_TRUE(Contains(log, "AfterUdp --  (WebServer Error ) :----------- -- WebRequests infos   len= "));
  EXPECT_FALSE(Contains(log, "sysError")) << "no transfer took place";
}

TEST_F(WebRequest, AFailureReportShowsTheLastFourSecondsOnce) {
  std::string answer, errorText;
  ASSERT_EQ(Send(answer, errorText), 0);
  const struct {
    int64_t secondsLater;
    bool showsExchange;
  } cases[] = {{4, true}, {5, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(Send(answer, errorText), 0);
    now_ += c.secondsLater;
    const std::string context = "Report" + std::to_string(c.secondsLater);
    builder_.ReportWebServerError(context);
    const std::string log = LogText();
    const std::string report = log.substr(log.find(context));
    EXPECT_EQ(Contains(report, "r_origin=  PingOrigin"), c.showsExchange) << report;
    EXPECT_EQ(Contains(report, "response.length()= "), c.showsExchange) << report;
    EXPECT_EQ(Contains(report, "----responseBuffer.size= "), c.showsExchange) << report;
  }
  builder_.ReportWebServerError("Emptied");
  const std::string log = LogText();
  EXPECT_FALSE(Contains(log.substr(log.find("Emptied")), "WebRequests infos"));
}

TEST_F(WebRequest, ExchangesOutsideTheReportWindowAreNotKept) {
  std::string answer, errorText;
  ASSERT_EQ(Send(answer, errorText), 0);
  const size_t entriesOfOneExchange = builder_.RequestLogSize();
  ASSERT_GT(entriesOfOneExchange, 0u);
  now_ += MsgBuilder::kReportWindowSeconds + 1;
  ASSERT_EQ(Send(answer, errorText), 0);
  EXPECT_EQ(builder_.RequestLogSize(), entriesOfOneExchange);
}

TEST(HostTypeTransport, RangesAndTheirNames) {
  const struct {
    const char* type;
    int32_t transport;
    const char* name;
  } cases[] = {
      {"20", 0, "TRANSPORT_HTTP"},  {"24", 0, "TRANSPORT_HTTP"}, {"25", 1, "TRANSPORT_HTTPS"},
      {"29", 1, "TRANSPORT_HTTPS"}, {"30", 2, "TRANSPORT_UDP"},  {"39", 2, "TRANSPORT_UDP"},
      {"40", 0, "unchanged"},       {"19", 0, "unchanged"},      {"abc", 0, "unchanged"},
      {"", 0, "unchanged"},
  };
  for (const auto& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(MsgBuilder::GetTransportOfHostType(c.type, &name), c.transport) << c.type;
    EXPECT_EQ(name, c.name) << c.type;
  }
}

TEST(ResponseFields, OnlyASuccessStatusGivesValues) {
  const struct {
    const char* answer;
    bool result;
    const char* status;
    const char* userName;
    const char* numericId;
  } cases[] = {
      {"<Answer><Status>SUCCESS</Status><UserName>bob</UserName><UserNumID>77</UserNumID></Answer>", true, "SUCCESS",
       "bob", "77"},
      {"<Response><Status>SUCCESS</Status><UserName>bob</UserName></Response>", true, "SUCCESS", "bob", ""},
      {"<Response><Status>DENIED</Status><UserName>bob</UserName></Response>", false, "DENIED", "before", "before"},
      {"<Response><UserName>bob</UserName></Response>", false, "", "before", "before"},
      {"not a document", false, "not a document", "before", "before"},
  };
  for (const auto& c : cases) {
    std::string status, userName = "before", numericId = "before";
    EXPECT_EQ(MsgBuilder::GetResponseFields(c.answer, "UserName", userName, "UserNumID", numericId, status), c.result)
        << c.answer;
    EXPECT_EQ(status, c.status) << c.answer;
    EXPECT_EQ(userName, c.userName) << c.answer;
    EXPECT_EQ(numericId, c.numericId) << c.answer;
  }
}

}  // namespace
