// Signed server commands as the stand-in web service makes and spoils them,
// checked against two web-service hosts' keys.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "agent/MsgBuilder.h"
#include "common/base/Base64.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/agent/SignedCommandRecut.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Values are plain texts without quotes or backslashes.
std::string AsJson(const Fields& fields) {
  std::string json = "{";
  for (const auto& [name, value] : fields) json += (json.size() > 1 ? ", \"" : "\"") + name + "\": \"" + value + "\"";
  return json + "}";
}

std::string Base64Of(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

const Fields kMonitoring = {{"RequestName", "StartLiveMonitoringRequest"},
                            {"UserName", "bob"},
                            {"TrafficFogKey", " bob fog "},
                            {"SessionID", "42"},
                            {"ServerNumID", "9"},
                            {"HostType", "34"},
                            {"IP", "10.0.0.9"},
                            {"Port", "4000"},
                            {"SinkNodeType", "34"},
                            {"SinkNodeIP", "10.0.0.10"},
                            {"SinkNodePort", "5001"},
                            {"Data", "1234"}};

// A stop that names no node.
const Fields kBare = {{"RequestName", "StopRecordRequest"}, {"UserName", "bob"}, {"TrafficFogKey", "K9"}};

Fields With(Fields fields, const Fields& changes) {
  for (const auto& [name, value] : changes) fields[name] = value;
  return fields;
}

class ServerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standIn_.Started()) << standIn_.Failure();
    const std::string second = standIn_.SecondCommandKeyText();
    ASSERT_FALSE(second.empty());
    hosts_.emplace_back("20", 0, "", "127.0.0.1", 80, standIn_.SigningKeyText(), "", 0);
    hosts_.emplace_back("20", 0, "", "127.0.0.2", 80, second, "", 0);
  }

  // The command's code, or 0 when it is refused.
  uint8_t Verify(const Fields& fields, RecordCommandInfos& record) {
    const std::string text = standIn_.Sign(AsJson(fields));
    EXPECT_FALSE(text.empty()) << AsJson(fields);
    return VerifyServerCommandByHostKeys(hosts_, text, record) ? record.command : 0;
  }

  ScratchFolder folder_;
  WebServiceStandIn standIn_{folder_.Path(), true};
  HostList hosts_;
};

TEST_F(ServerCommands, EachNameGivesItsCodeAndAnyOtherNameIsRefused) {
  const std::vector<std::pair<std::string, uint8_t>> names = {
      {"StartRecordRequest", kStartRecording},
      {"StartCriticalRecordRequest", kStartRecording},
      {"StopRecordRequest", kStopRecording},
      {"StartReplayRequest", kReplayRecording},
      {"DeleteRecordRequest", kDeleteRecording},
      {"StartLiveMonitoringRequest", kStartMonitoring},
      {"StartJumboLiveMonitoringRequest", kStartMonitoring},
      {"StopLiveMonitoringRequest", kStopMonitoring},
      {"StopJumboLiveMonitoringRequest", kStopMonitoring},
      {"PlatformServiceRequestCallInterruption", kCallInterruption},
      {"PlatformServiceRequestCallBargein", kCallBargeIn},
      {"FormatDiskRequest", 0},
      {"stopRecordRequest", 0},
      {"StopRecordRequest ", 0},
      {"", 0},
  };
  for (const auto& [name, code] : names) {
    RecordCommandInfos record;
    EXPECT_EQ(Verify(With(kMonitoring, {{"RequestName", name}, {"Data", ""}}), record), code) << "'" << name << "'";
  }
}

TEST_F(ServerCommands, OnlyAnUnspoiledWellFormedCommandFromAKnownKeyVerifies) {
  const struct {
    const char* what;
    Fields fields;
    bool verifies;
  } cases[] = {
      {"as signed", kMonitoring, true},
      {"the second host's key", With(kMonitoring, {{"_signer", "second"}}), true},
      {"elements in another order", With(kMonitoring, {{"_tamper", "elements-order"}}), true},
      {"a stranger's key", With(kMonitoring, {{"_signer", "stranger"}}), false},
      {"a byte changed after signing", With(kMonitoring, {{"_tamper", "byte"}}), false},
      {"a changed traffic key", With(kMonitoring, {{"_tamper", "byte"}, {"_field", "TrafficFogKey"}}), false},
      {"fields signed in another order", With(kMonitoring, {{"_tamper", "order"}}), false},
      {"the sink port left out of the signature", With(kMonitoring, {{"_tamper", "sink-never"}}), false},
      {"the sink port signed without a sink address",
       With(kMonitoring, {{"SinkNodeIP", ""}, {"_tamper", "sink-always"}}), false},
      {"Port 70000", With(kMonitoring, {{"Port", "70000"}}), false},
      {"Port with a sign", With(kMonitoring, {{"Port", "-1"}}), false},
      {"Port with a leading zero", With(kMonitoring, {{"Port", "04000"}}), false},
      {"Port 0", With(kMonitoring, {{"Port", "0"}}), false},
      {"SinkNodePort 65536", With(kMonitoring, {{"SinkNodePort", "65536"}}), false},
      {"no SinkNodePort beside a sink", With(kMonitoring, {{"SinkNodePort", ""}}), false},
      {"SessionID beyond 32 bits", With(kMonitoring, {{"SessionID", "4294967296"}}), false},
      {"SessionID not digits", With(kMonitoring, {{"SessionID", "42a"}}), false},
      {"SessionID with a leading zero", With(kMonitoring, {{"SessionID", "042"}}), false},
      {"ServerNumID not digits", With(kMonitoring, {{"ServerNumID", "n9"}}), false},
      {"IP 1.2.3", With(kMonitoring, {{"IP", "1.2.3"}}), false},
      {"IP a name", With(kMonitoring, {{"IP", "localhost"}}), false},
      {"IP with a leading zero", With(kMonitoring, {{"IP", "10.0.0.09"}}), false},
      {"IP with a dot too many", With(kMonitoring, {{"IP", "10.0.0.9."}}), false},
      {"SinkNodeIP 1.2.3.256", With(kMonitoring, {{"SinkNodeIP", "1.2.3.256"}}), false},
      {"HostType 33", With(kMonitoring, {{"HostType", "33"}}), false},
      {"HostType 22, a web server", With(kMonitoring, {{"HostType", "22"}}), false},
      {"SinkNodeType 35", With(kMonitoring, {{"SinkNodeType", "35"}}), true},
      {"a recorder without its type", With(kMonitoring, {{"HostType", ""}}), false},
      {"a recorder type without its address", With(kMonitoring, {{"IP", ""}}), false},
      {"a sink address without its type", With(kMonitoring, {{"SinkNodeType", ""}}), false},
      {"a sink type without its address (no port read)", With(kMonitoring, {{"SinkNodeIP", ""}}), true},
      {"a sink type alone that is no node type", With(kMonitoring, {{"SinkNodeIP", ""}, {"SinkNodeType", "5"}}),
       false},
      {"a start without a recorder", With(kMonitoring, {{"HostType", ""}, {"IP", ""}, {"Port", ""}}), false},
      {"a stop with a sink and no recorder",
       With(kMonitoring,
            {{"RequestName", "StopLiveMonitoringRequest"}, {"HostType", ""}, {"IP", ""}, {"Port", ""}}),
       false},
      {"a stop naming neither", With(kBare, {{"RequestName", "StopLiveMonitoringRequest"}, {"Data", "1234"}}), true},
      {"a monitored user id that is no number", With(kMonitoring, {{"Data", "12a"}}), false},
      {"a record start whose Data is no document",
       With(kMonitoring, {{"RequestName", "StartRecordRequest"}, {"Data", Base64Of("site-3")}}), false},
      {"a record start whose Data is no Base64",
       With(kMonitoring, {{"RequestName", "StartRecordRequest"}, {"Data", "1234"}}), false},
      {"a stop of a recording with any Data", With(kBare, {{"Data", "any text"}}), true},
  };
  for (const auto& c : cases) {
    RecordCommandInfos record;
    EXPECT_EQ(Verify(c.fields, record) != 0, c.verifies) << c.what;
    if (!c.verifies) {
      EXPECT_EQ(record.UserName, "") << c.what << ": a refused command leaves the record";
    }
  }
}

TEST_F(ServerCommands, TextsAreReadAsTheyStandAndMissingOnesAreEmpty) {
  RecordCommandInfos record;
  ASSERT_EQ(Verify(kMonitoring, record), kStartMonitoring);
  EXPECT_EQ(record.TrafficFogKey, " bob fog ");
  EXPECT_EQ(record.SessionID, 42u);
  EXPECT_EQ(record.Port, 4000);
  EXPECT_EQ(record.SinkNodePort, 5001);
  EXPECT_EQ(record.Data, "1234");

  RecordCommandInfos bare;
  ASSERT_EQ(Verify(kBare, bare), kStopRecording);
  EXPECT_EQ(bare.IP, "");
  EXPECT_EQ(bare.Port, 0);
  EXPECT_EQ(bare.SessionID, 0u);
}

TEST_F(ServerCommands, ASinkPortWithoutASinkIsNeitherSignedNorRead) {
  const Fields noSink = With(kMonitoring, {{"SinkNodeType", ""}, {"SinkNodeIP", ""}});
  RecordCommandInfos record;
  ASSERT_EQ(Verify(noSink, record), kStartMonitoring);
  EXPECT_EQ(record.SinkNodePort, 0);
  EXPECT_EQ(Verify(With(noSink, {{"SinkNodePort", "99999"}}), record), kStartMonitoring)
      << "an unread sink port is not checked either";
}

TEST_F(ServerCommands, ARecordStartReadsItsDataDocument) {
  const std::string data = Base64Of("<Data><contractId>c-7</contractId><siteId>site-3</siteId></Data>");
  RecordCommandInfos record;
  ASSERT_EQ(Verify(With(kMonitoring, {{"RequestName", "StartRecordRequest"}, {"Data", data}}), record),
            kStartRecording);
  EXPECT_EQ(record.contractId, "c-7");
  EXPECT_EQ(record.siteId, "site-3");
}

TEST_F(ServerCommands, NoReCutOfTheSignedTextsVerifiesWithOtherValues) {
  const Fields live = {{"RequestName", "StartLiveMonitoringRequest"},
                       {"UserName", "bob"},
                       {"TrafficFogKey", "K9"},
                       {"SessionID", "42"},
                       {"ServerNumID", "9"},
                       {"HostType", "34"},
                       {"IP", "192.168.1.10"},
                       {"Port", "5000"},
                       {"SinkNodeType", "35"},
                       {"SinkNodeIP", "10.0.0.7"},
                       {"SinkNodePort", "5001"},
                       {"Data", "1234"}};
  const Fields record = {{"RequestName", "StartRecordRequest"},
                         {"UserName", "bob"},
                         {"TrafficFogKey", "K9"},
                         {"HostType", "34"},
                         {"IP", "192.168.1.10"},
                         {"Port", "50001"},
                         {"Data", Base64Of("<Data><siteId>s</siteId></Data>")}};
  const struct {
    const char* what;
    const Fields& signedFields;
    Fields recut;
  } cases[] = {
      {"the address's first digit joins the type", live, {{"HostType", "341"}, {"IP", "92.168.1.10"}}},
      {"the address's last digit joins the port", live, {{"IP", "192.168.1.1"}, {"Port", "05000"}}},
      {"the port's first digit joins the address", live, {{"IP", "192.168.1.105"}, {"Port", "000"}}},
      {"the sink type's first digit joins the port", live, {{"Port", "50003"}, {"SinkNodeType", "5"}}},
      {"the type's first digit joins the server number", live, {{"ServerNumID", "93"}, {"HostType", "4"}}},
      {"the type's last digit joins the address", live, {{"HostType", "3"}, {"IP", "4192.168.1.10"}}},
      {"the sink address's first digit joins its type", live, {{"SinkNodeType", "351"}, {"SinkNodeIP", "0.0.0.7"}}},
      {"the sink port's first digit joins the sink address",
       live,
       {{"SinkNodeIP", "10.0.0.75"}, {"SinkNodePort", "001"}}},
      {"the recorder read as the sink",
       live,
       {{"HostType", ""},
        {"IP", ""},
        {"Port", ""},
        {"SinkNodeType", "34"},
        {"SinkNodeIP", "192.168.1.10"},
        {"SinkNodePort", "5000"},
        {"Data", "3510.0.0.750011234"}}},
      {"the sink dropped into the monitored user's id",
       live,
       {{"SinkNodeType", ""}, {"SinkNodeIP", ""}, {"SinkNodePort", ""}, {"Data", "3510.0.0.750011234"}}},
      {"the port's last digits join the Data document", record, {{"Port", "5"}, {"Data", "0001" + record.at("Data")}}},
  };
  for (const auto& c : cases) {
    const std::string genuine = standIn_.Sign(AsJson(c.signedFields));
    RecordCommandInfos read;
    ASSERT_TRUE(VerifyServerCommandByHostKeys(hosts_, genuine, read)) << c.what << ": the genuine command";
    EXPECT_FALSE(VerifyServerCommandByHostKeys(hosts_, RecutSignedCommand(genuine, c.recut), read)) << c.what;
  }
}

}  // namespace
