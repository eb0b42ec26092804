// The requests of the worker tasks against the stand-in web service over real
// HTTP on loopback.

#include "agent/HostRegistration.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"

namespace {

constexpr const char* kBasePath = "/base/path";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WorkerRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    snapshot_.myCert.UserName = "alice";
    snapshot_.myCert.UserNumIDText = "1234";
    snapshot_.myCert.RSAKeyValueText = "own-key";
    snapshot_.myCert.FogKey = "own-fog";
    snapshot_.CertficateProof = "own-certificate";
    snapshot_.AuthenticationProof = "front--sid--TOKEN";
    snapshot_.webServiceHosts.push_back(ServiceHost(standIn_.Host()));
  }

  HostDataSet ServiceHost(const std::string& address) const {
    HostDataSet host("22", 1, "MAC", address, 80, standIn_.PublicKeyText(), "", 0);
    host.HttpRessourcePath = std::string(kBasePath) + WebServiceStandIn::kServicePath;
    return host;
  }
  std::string LastRecord() const {
    const std::vector<std::string> records = standIn_.Records();
    return records.empty() ? std::string() : records.back();
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path()};
  MsgBuilder builder_{folder_.File("agent.log")};
  WebSettingsSnapshot snapshot_;
};

TEST_F(WorkerRequests, TheRegistrationPublishesTheOwnHostsStampedAndReadsTheRelay) {
  HostList own;
  own.emplace_back("36", 0, "", "10.0.0.1", 4000, "", "", 0);
  own.emplace_back("36", 0, "", "10.0.0.2", 4001, "", "", 0);
  std::string answer, relayIp, relayPort;
  ASSERT_TRUE(PublishMyUserHostInfos(builder_, &snapshot_, own, answer, relayIp, relayPort)) << answer;
  EXPECT_EQ(relayIp, "127.0.0.9");
  EXPECT_EQ(relayPort, "5000");
  const std::string record = LastRecord();
  EXPECT_TRUE(Contains(record, "\"path\": \"/base/path/api-xml/clientservice.xml.php\"")) << record;
  EXPECT_TRUE(Contains(record, "\"child_names\": [\"RequestName\", \"UserName\", \"AuthenticationProof\", \"List\"]"))
      << record;
  EXPECT_TRUE(Contains(record, "\"hosts\": [{\"HostType\": \"36\", \"UserNumID\": \"1234\", \"MAC\": \"\", \"IP\": "
                               "\"10.0.0.1\", \"Port\": \"4000\", \"HttpRessourcePath\": \"\", \"HostPublicKey\": \"\", "
                               "\"TrafficFogKey\": \"own-fog\"}, {\"HostType\": \"36\", \"UserNumID\": \"1234\""))
      << record;

  snapshot_.myCert.RSAKeyValueText.clear();  // no public key: the entries go as they are
  ASSERT_TRUE(PublishMyUserHostInfos(builder_, &snapshot_, own, answer, relayIp, relayPort));
  EXPECT_TRUE(Contains(LastRecord(), "\"UserNumID\": \"0\"")) << LastRecord();
  EXPECT_FALSE(Contains(LastRecord(), "own-fog"));
}

TEST_F(WorkerRequests, ARefusedOrForeignRegistrationFails) {
  HostList own;
  own.emplace_back("36", 0, "", "10.0.0.1", 4000, "", "", 0);
  std::string answer, relayIp, relayPort;
  ASSERT_TRUE(standIn_.Configure("{\"refuse\": {\"UserHostInfosRegistration\": \"DENIED\"}}"));
  EXPECT_FALSE(PublishMyUserHostInfos(builder_, &snapshot_, own, answer, relayIp, relayPort));
  EXPECT_EQ(answer, "DENIED");
  ASSERT_TRUE(standIn_.Configure("{\"refuse\": {\"UserHostInfosRegistration\": 500}}"));
  EXPECT_FALSE(PublishMyUserHostInfos(builder_, &snapshot_, own, answer, relayIp, relayPort));
  EXPECT_TRUE(Contains(answer, "500")) << answer;
}

TEST_F(WorkerRequests, AHostListMakesTheRoundTripWithoutBadPortsOrForeignKeys) {
  ASSERT_TRUE(standIn_.Configure(
      "{\"host_lists\": {\"77\": ["
      "{\"HostType\": \"36\", \"UserNumID\": \"77\", \"IP\": \"10.0.0.7\", \"Port\": \"4100\", \"TrafficFogKey\": \"bob-fog\"},"
      "{\"HostType\": \"36\", \"UserNumID\": \"77\", \"IP\": \"10.0.0.8\", \"Port\": \"70000\"},"
      "{\"HostType\": \"34\", \"UserNumID\": \"77\", \"IP\": \"10.0.0.9\", \"Port\": \"4102\"}]}}"));
  UserContactInfos bob;
  bob.UserName = "bob";
  bob.UserNumericID = 77;
  std::string list;
  ASSERT_TRUE(GetUserHostList(builder_, snapshot_, bob, list)) << list;
  EXPECT_TRUE(Contains(LastRecord(), "\"child_names\": [\"RequestName\", \"UserNumID\", \"Requestor\"]"));
  HostList hosts;
  ASSERT_TRUE(builder_.ParseHostList(list, hosts));
  ASSERT_EQ(hosts.size(), 2u) << "the port 70000 is refused, not cut to 16 bits";
  EXPECT_EQ(hosts.front().HostIP, "10.0.0.7");
  EXPECT_EQ(hosts.front().HostPort, 4100);
  EXPECT_EQ(hosts.front().UserNumericID, 77u);
  EXPECT_EQ(hosts.front().FogKey, "");
  EXPECT_EQ(hosts.back().HostType, "34");
  EXPECT_TRUE(Contains(ReadWholeFile(folder_.File("agent.log")), "ParseHostList : host 10.0.0.8 skipped"));

  bob.UserNumericID = 78;
  EXPECT_FALSE(GetUserHostList(builder_, snapshot_, bob, list));
  EXPECT_EQ(list, "UNKNOWN_USER");
}

TEST_F(WorkerRequests, ANumericIdCountsOnlyForExactlyTheNameAskedFor) {
  ASSERT_TRUE(standIn_.Configure(
      "{\"numeric_ids\": {\"bob\": \"77\", \"carol\": \"78\", \"eve\": \"0\", \"frank\": \"12a\"},"
      " \"answer_names\": {\"carol\": \"Carol\"}}"));
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"bob", true}, {"carol", false}, {"dave", false}, {"eve", false}, {"frank", false}};
  for (const auto& c : cases) {
    std::string id;
    EXPECT_EQ(RequestUserNumericID(builder_, snapshot_, c.name, id), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(id, "77");
    }
  }
  EXPECT_TRUE(Contains(LastRecord(), "\"child_names\": [\"RequestName\", \"UserName\", \"Requestor\"]"));
}

TEST_F(WorkerRequests, OnlyTheLogFileReportCarriesTheCertificate) {
  for (const char* name : {"UserLogfileReport", "UserSessionInfosReport"}) {
    ReportAnswer out;
    ASSERT_TRUE(SendReportRequest(builder_, &snapshot_, "report data", name, out)) << name << out.answer;
    const std::string record = LastRecord();
    const bool logFile = std::string(name) == "UserLogfileReport";
    EXPECT_EQ(Contains(record, "\"CertficateProof\", \"own-certificate\""), logFile) << record;
    EXPECT_TRUE(Contains(record, logFile ? "\"child_names\": [\"RequestName\", \"UserName\", \"AuthenticationProof\", "
                                           "\"CertficateProof\", \"Data\"]"
                                         : "\"child_names\": [\"RequestName\", \"UserName\", \"AuthenticationProof\", "
                                           "\"Data\"]"))
        << record;
    EXPECT_TRUE(Contains(record, "\"data\": \"report data\"")) << record;
  }
}

TEST_F(WorkerRequests, AReportTriesTheNextHostAfterATransferFailure) {
  ASSERT_TRUE(standIn_.Configure("{\"reports\": {\"UserSessionInfosReport\": {\"end_time\": \"600\", \"Data\": "
                                 "\"abc\", \"RecordCommand\": \"rc\"}}}"));
  snapshot_.webServiceHosts.push_front(ServiceHost("127.0.0.1:9"));
  ReportAnswer out;
  ASSERT_TRUE(SendReportRequest(builder_, &snapshot_, "x", "UserSessionInfosReport", out)) << out.answer;
  EXPECT_EQ(out.end_time, "600");
  EXPECT_EQ(out.Data, "abc");
  EXPECT_EQ(out.RecordCommand, "rc");
  EXPECT_EQ(standIn_.Records().size(), 1u);
}

TEST_F(WorkerRequests, AReportForAnotherUserOrWithoutHostsFails) {
  ASSERT_TRUE(standIn_.Configure("{\"reports\": {\"UserSessionInfosReport\": {\"UserName\": \"mallory\"}}}"));
  ReportAnswer out;
  EXPECT_FALSE(SendReportRequest(builder_, &snapshot_, "x", "UserSessionInfosReport", out));
  const size_t sent = standIn_.Records().size();
  snapshot_.webServiceHosts.clear();
  EXPECT_FALSE(SendReportRequest(builder_, &snapshot_, "x", "UserLogfileReport", out));
  HostList own;
  own.emplace_back("36", 0, "", "10.0.0.1", 4000, "", "", 0);
  std::string answer, relayIp, relayPort;
  EXPECT_FALSE(PublishMyUserHostInfos(builder_, &snapshot_, own, answer, relayIp, relayPort));
  EXPECT_EQ(standIn_.Records().size(), sent) << "no host: no transfer";
}

TEST(WebAnswers, OnlyADocumentCarriesItsStatus) {
  std::string name;
  EXPECT_EQ(ReadWebAnswer("<Response><Status>SUCCESS</Status><UserName>bob</UserName></Response>",
                          {{"UserName", &name}}),
            "SUCCESS");
  EXPECT_EQ(name, "bob");
  EXPECT_EQ(ReadWebAnswer("Bad Gateway", {{"UserName", &name}}), "Bad Gateway") << "kept for the failure report";
  EXPECT_EQ(ReadWebAnswer("SUCCESS", {{"UserName", &name}}), "");
}

}  // namespace
