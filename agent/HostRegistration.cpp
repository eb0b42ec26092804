#include "agent/HostRegistration.h"

#include <initializer_list>
#include <list>
#include <utility>

#include "common/base/Base64.h"
#include "common/base/SplitString.h"
#include "common/base/TextHelpers.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"

namespace {

const ElementPath kRequestRoot = {"Request"};
constexpr const char* kSuccess = "SUCCESS";

void BuildRequest(std::initializer_list<std::pair<const char*, std::string>> children, std::string& document) {
  XmlDataParser parser;
  parser.Parse(UserHostInfosRequestTemplate);
  parser.ClearRootChildren();
  for (const auto& [name, value] : children) parser.AddElement(kRequestRoot, name, value);
  document.clear();
  parser.Print(document);
}

std::string Base64Of(const std::string& data) {
  std::string text;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), text);
  return text;
}

// A piece of 2 or more characters, decoded; empty otherwise.
std::string DecodePiece(const std::string& piece) {
  std::string decoded;
  if (piece.size() >= 2) Base64DecodeToString(piece, decoded);
  return decoded;
}

int Send(MsgBuilder& builder, const char* origin, const HostDataSet& host, std::string request,
         std::string& answer, std::string& errorText) {
  return builder.SendWebRequest(origin, host.PublicKey, host.HostIP, host.HttpRessourcePath, host.HostPort, request,
                                answer, errorText, MsgBuilder::GetTransportOfHostType(host.HostType, nullptr));
}

}  // namespace

std::string ReadWebAnswer(const std::string& answer, std::initializer_list<std::pair<const char*, std::string*>> fields) {
  XmlDataParser parser;
  parser.Parse(answer);
  // An answer that is no document stands as its own status in the failure
  // report, but never as a success.
  if (!parser.IsParsed()) return answer == kSuccess ? std::string() : answer;
  std::string status;
  parser.GetValue("Status", {}, status, true);
  for (const auto& [name, value] : fields) {
    value->clear();
    parser.GetValue(name, {}, *value, true);
  }
  return status;
}

void SplitReportData(const std::string& data, std::string& first, std::string& second) {
  std::string joined = data;
  std::list<std::string> pieces;
  SplitString(joined, pieces, "|");
  auto piece = pieces.begin();
  first = piece == pieces.end() ? std::string() : DecodePiece(*piece++);
  second = piece == pieces.end() ? std::string() : DecodePiece(*piece);
}

void BuildUserHostInfosRegistration(const std::string& userName, const std::string& authenticationProof,
                                    const std::string& hostList, std::string& document) {
  BuildRequest({{"RequestName", "UserHostInfosRegistration"},
                {"UserName", userName},
                {"AuthenticationProof", authenticationProof},
                {"List", hostList}},
               document);
}

void BuildUserHostInfosRequest(const std::string& requestor, const std::string& userIdText, std::string& document) {
  BuildRequest({{"RequestName", "UserHostInfosRequest"}, {"UserNumID", userIdText}, {"Requestor", requestor}},
               document);
}

void BuildUserNumericIDRequest(const std::string& requestor, const std::string& userName, std::string& document) {
  BuildRequest({{"RequestName", "UserNumericIDRequest"}, {"UserName", userName}, {"Requestor", requestor}},
               document);
}

void BuildReportRequest(const std::string& requestName, const WebSettingsSnapshot& snapshot, const std::string& data,
                        std::string& document) {
  const std::string encoded = Base64Of(data);
  if (requestName == "UserLogfileReport") {
    BuildRequest({{"RequestName", requestName},
                  {"UserName", snapshot.myCert.UserName},
                  {"AuthenticationProof", snapshot.AuthenticationProof},
                  {"CertficateProof", snapshot.CertficateProof},
                  {"Data", encoded}},
                 document);
    return;
  }
  BuildRequest({{"RequestName", requestName},
                {"UserName", snapshot.myCert.UserName},
                {"AuthenticationProof", snapshot.AuthenticationProof},
                {"Data", encoded}},
               document);
}

void StampOwnHosts(const WebSettingsSnapshot& snapshot, HostList& hosts) {
  if (snapshot.myCert.UserName.empty() || snapshot.myCert.RSAKeyValueText.empty()) return;
  for (HostDataSet& host : hosts) {
    host.UserNumericID = LeadingDecimal(snapshot.myCert.UserNumIDText);
    host.FogKey = snapshot.myCert.FogKey;
  }
}

bool PublishMyUserHostInfos(MsgBuilder& builder, const WebSettingsSnapshot* snapshot, HostList hosts,
                            std::string& answer, std::string& relayIp, std::string& relayPortText) {
  if (snapshot == nullptr) return false;
  StampOwnHosts(*snapshot, hosts);
  std::string list, document;
  MsgBuilder::BuildHostListXml(hosts, list);
  BuildUserHostInfosRegistration(snapshot->myCert.UserName, snapshot->AuthenticationProof, list, document);
  for (const HostDataSet& host : snapshot->webServiceHosts) {
    std::string reply, errorText;
    if (Send(builder, "PublishMyUserHostInfos", host, document, reply, errorText) != 0) {
      answer = errorText;
      continue;
    }
    std::string userName, numericId;
    const std::string status = ReadWebAnswer(
        reply, {{"UserName", &userName}, {"UserNumID", &numericId}, {"IP", &relayIp}, {"Port", &relayPortText}});
    if (status == kSuccess && userName == snapshot->myCert.UserName) return true;
    answer = status;
  }
  return false;
}

bool GetUserHostList(MsgBuilder& builder, const WebSettingsSnapshot& snapshot, const UserContactInfos& user,
                     std::string& answer) {
  const HostDataSet host = snapshot.webServiceHosts.empty() ? HostDataSet() : snapshot.webServiceHosts.front();
  std::string document, reply, errorText;
  BuildUserHostInfosRequest(snapshot.myCert.UserName, std::to_string(static_cast<int32_t>(user.UserNumericID)),
                            document);
  bool listed = false;
  if (Send(builder, "RequestUserHostList", host, document, reply, errorText) != 0) {
    answer = errorText;
  } else {
    std::string list, numericId;
    const std::string status = ReadWebAnswer(reply, {{"List", &list}, {"UserNumID", &numericId}});
    listed = status == kSuccess;
    answer = listed ? list : status;
  }
  if (!listed) builder.ReportWebServerError("RequestUserHostList");
  return listed;
}

bool RequestUserNumericID(MsgBuilder& builder, const WebSettingsSnapshot& snapshot, const std::string& userName,
                          std::string& numericIdText) {
  const HostDataSet host = snapshot.webServiceHosts.empty() ? HostDataSet() : snapshot.webServiceHosts.front();
  std::string document, reply, errorText;
  BuildUserNumericIDRequest(snapshot.myCert.UserName, userName, document);
  if (Send(builder, "RequestUserNumericID", host, document, reply, errorText) != 0) return false;
  std::string answeredName;
  const std::string status = ReadWebAnswer(reply, {{"UserName", &answeredName}, {"UserNumID", &numericIdText}});
  return status == kSuccess && answeredName == userName && IsNonZeroDecimal(numericIdText);
}

bool SendReportRequest(MsgBuilder& builder, const WebSettingsSnapshot* snapshot, const std::string& data,
                       const std::string& requestName, ReportAnswer& out) {
  if (snapshot == nullptr || snapshot->myCert.UserName.empty() || snapshot->CertficateProof.empty()) return false;
  std::string document;
  BuildReportRequest(requestName, *snapshot, data, document);
  for (const HostDataSet& host : snapshot->webServiceHosts) {
    std::string reply, errorText;
    if (Send(builder, requestName.c_str(), host, document, reply, errorText) != 0) {
      out.answer = errorText;
      continue;
    }
    std::string userName;
    const std::string status = ReadWebAnswer(reply, {{"UserName", &userName},
                                                  {"end_time", &out.end_time},
                                                  {"ContextParams", &out.ContextParams},
                                                  {"RecordCommand", &out.RecordCommand},
                                                  {"Data", &out.Data}});
    if (status == kSuccess && userName == snapshot->myCert.UserName) return true;
    out.answer = status;
  }
  return false;
}
