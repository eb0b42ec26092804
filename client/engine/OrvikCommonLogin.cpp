// The login from the page's text or XML context, the certificate registration
// it leads to, and the call requests checked against it. No log line here
// shows a web session token.

#include <cstring>
#include <iterator>
#include <vector>

#include "client/bridge/LogRedaction.h"
#include "client/engine/JobText.h"
#include "client/engine/LoginSession.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/ServerHost.h"
#include "common/base/TextHelpers.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlElementRedaction.h"

namespace {

constexpr size_t kLoginTokensField = 9;
constexpr size_t kCallTokenField = 1;
constexpr size_t kLoginTokenCount = 15;
constexpr size_t kCallRequestFields = 7;
constexpr int kCameraStart = 1;
constexpr int kCameraStop = 2;
constexpr int kLogoutInSessionMs = 1300;
constexpr std::chrono::seconds kPauseAfterLogout{2};
constexpr const char* kServicePath = "/api-xml/clientservice.xml.php";
constexpr const char* kRelayerType = "34";
constexpr uint32_t kRelayerNumericId = 4000000000u;

enum LoginTokens : size_t { kFrontend = 0, kFirstContractToken = 5, kProfileTypeCode = 13, kINipData = 14 };

// The login context's values, in the order and with the names of the
// ParamsContext document (AgentVersion is not read from it).
std::vector<std::pair<const char*, std::string LoginContext::*>> ContextElements() {
  return {{"quarnelUid", &LoginContext::quarnelUid},
          {"uniqueUid", &LoginContext::uniqueUid},
          {"loginUname", &LoginContext::loginUname},
          {"clientLoginSessionId", &LoginContext::clientLoginSessionId},
          {"clientLoginSessionToken", &LoginContext::clientLoginSessionToken},
          {"profileTypeCode", &LoginContext::profileTypeCode},
          {"frontend", &LoginContext::frontend},
          {"videoFeaturesOptionsCode", &LoginContext::videoFeaturesOptionsCode},
          {"webserviceProtocolArg", &LoginContext::webserviceProtocolArg},
          {"webserviceHostArg", &LoginContext::webserviceHostArg},
          {"webserviceQuarnelBasePath", &LoginContext::webserviceQuarnelBasePath},
          {"siteRelayRecordersGroupId", &LoginContext::siteRelayRecordersGroupId},
          {"videoRenderingContainerStyle", &LoginContext::videoRenderingContainerStyle},
          {"contractId", &LoginContext::contractId},
          {"siteIdArg", &LoginContext::siteIdArg},
          {"terminalGroupId", &LoginContext::terminalGroupId},
          {"terminalGroupName", &LoginContext::terminalGroupName},
          {"terminalName", &LoginContext::terminalName},
          {"terminalId", &LoginContext::terminalId},
          {"emergencyFlag", &LoginContext::emergencyFlag},
          {"recordingFlag", &LoginContext::recordingFlag},
          {"iNipData", &LoginContext::iNipData}};
}

std::string Element(XmlDataParser& document, const char* name) {
  std::string value;
  document.GetValue(name, {}, value, true);
  return value;
}

// The session token elements of a login or call document are left empty.
std::string LoggableDocument(const std::string& text) { return BlankElementText(text, "clientLoginSessionToken"); }

}  // namespace

void OrvikCommon::OnLoginData(job_unit_context& job, bool external) {
  const std::string text = PayloadText(job);
  LogToFile("a+", mainLogPath_, "LOGIN Data:::::Splitting string \" %s \" into tokens: ",
            BlankField(text, '|', kLoginTokensField).c_str());
  if (!SplitLoginData(text)) return;
  if (session_->loggedIn) {
    LogoutInSession(job.abort);
    Time().Pause(kPauseAfterLogout);
  }
  if (external) LogToFile("a+", mainLogPath_, " !!!!! FROM EXTERNAL_LOGIN ");
  AssignLoginData();
  CompleteLogin();
}

void OrvikCommon::AssignLoginData() {
  SessionRecord& record = *session_;
  const std::vector<std::string> fields(record.loginFields.begin(), record.loginFields.end());
  loginContext_.AgentVersion = agent_->AgentName();
  record.LOCAL_FULL_NAME = fields[3];
  record.LOCAL_UIDNAME = fields[6];
  record.WEB_SESSION_TOKENS = fields[9];
  record.WEBSERVER_PROTOCOL = fields[10];
  record.WEBSERVER_URL_FULL_AUTHORITYNAME = fields[11];
  record.WEBSERVER_NAME = fields[12];
  record.WEBSERVER_ADDR = fields[13];
  record.WEBSERVER_QUARNEL_BASEPATH = fields[14];
  record.REMOTE_PORT = static_cast<uint16_t>(LeadingDecimal(fields[0]) & 0xFFFF);
  if (record.REMOTE_PORT == 0) record.RELAY_SERVER_IP.clear();
  const std::vector<std::string> tokens = SplitFields(record.WEB_SESSION_TOKENS, "--");
  if (tokens.size() >= kLoginTokenCount) {
    loginContext_.frontend = tokens[kFrontend];
    loginContext_.quarnelUid = record.LOCAL_UIDNAME;
    std::string LoginContext::*const contract[] = {
        &LoginContext::contractId,   &LoginContext::siteIdArg,  &LoginContext::terminalGroupId,
        &LoginContext::terminalGroupName, &LoginContext::terminalName, &LoginContext::terminalId,
        &LoginContext::emergencyFlag, &LoginContext::recordingFlag};
    for (size_t i = 0; i < std::size(contract); ++i) loginContext_.*contract[i] = tokens[kFirstContractToken + i];
    loginContext_.profileTypeCode = tokens[kProfileTypeCode];
    loginContext_.iNipData = tokens[kINipData];
  }
  loginContext_.webserviceProtocolArg = record.WEBSERVER_PROTOCOL;
}

void OrvikCommon::OnLoginDocument(job_unit_context& job) {
  const std::string text = PayloadText(job);
  LogToFile("a+", mainLogPath_, "LOCALHOST_XML_COMMAND :  %s  ", LoggableDocument(text).c_str());
  XmlDataParser document;
  document.Parse(text);
  if (!document.IsParsed()) return;
  const std::string task = Element(document, "task");
  if (task == "CallTerminal") {
    ValidateCallRequestXmlParams(text, document);
    return;
  }
  if (task != "PCContext" && task != "TerminalContext") return;
  if (session_->loggedIn) {
    LogoutInSession(job.abort);
    Time().Pause(kPauseAfterLogout);
  }
  ReadLoginContextXml(document);
  CompleteLogin();
}

void OrvikCommon::ReadLoginContextXml(XmlDataParser& document) {
  loginContext_.AgentVersion = agent_->AgentName();
  for (const auto& [name, field] : ContextElements()) loginContext_.*field = Element(document, name);
  SessionRecord& record = *session_;
  const LoginContext& login = loginContext_;
  record.LOCAL_FULL_NAME.clear();
  record.LOCAL_UIDNAME = login.quarnelUid;
  record.WEB_SESSION_TOKENS = login.frontend + "--" + login.clientLoginSessionId + "--" +
                              login.clientLoginSessionToken + "--" + login.siteRelayRecordersGroupId + "--" +
                              login.videoFeaturesOptionsCode;
  record.WEBSERVER_PROTOCOL = login.webserviceProtocolArg;
  record.WEBSERVER_URL_FULL_AUTHORITYNAME = login.webserviceHostArg;
  record.WEBSERVER_NAME = login.webserviceHostArg;
  record.WEBSERVER_ADDR = login.webserviceHostArg;
  record.WEBSERVER_QUARNEL_BASEPATH = login.webserviceQuarnelBasePath;
  record.REMOTE_PORT = 0;
  record.RELAY_SERVER_IP.clear();
}

bool OrvikCommon::CompleteLogin() {
  LogSessionParameters();
  SessionRecord& record = *session_;
  std::string numericId, userType;
  const bool registered =
      RegisterCertificate(loginContext_, record.WEBSERVER_NAME, record.WEBSERVER_QUARNEL_BASEPATH + kServicePath,
                          record.LOCAL_UIDNAME, record.WEB_SESSION_TOKENS, numericId, userType);
  if (registered) {
    const UserCertificate& certificate = agent_->Builder().MyCertificate();
    record.LOCAL_FULL_NAME = certificate.FullName;
    record.LOCAL_USER_NUMERIC_ID = LeadingDecimal(numericId);
    record.userType = LeadingDecimal(userType);
    record.optionsCode = LeadingDecimal(certificate.UserFeaturesCode);
    record.loggedIn = 1;
    PostCameraCommand(kCameraStart, "");
  } else {
    PostCameraCommand(kCameraStop, "");
    record.loggedIn = 0;
    showMessage("Certificate Request Error encountered. We recommend you to re-login. Thanks", kUIMessageTimeoutMs,
                0, false, nullptr);
    record.state = -1;
  }
  LogToFile("a+", mainLogPath_, "---------------END----------- ");
  return registered;
}

bool OrvikCommon::RegisterCertificate(const LoginContext& login, const std::string& hostName,
                                      const std::string& servicePath, const std::string& userName,
                                      const std::string& tokens, std::string& numericId, std::string& userType) {
  agent_->LogSystemInfo();
  std::string errorText;
  int result = ClientCoreAgent::kNoHostAnswered;
  // The page's host text goes into a URL: nothing but a host and a plain path
  // may reach it, or no request leaves.
  if (!IsValidServerHost(hostName) || !IsValidServerBasePath(servicePath)) {
    errorText = "invalid web service host or path : " + hostName;
  } else {
    const char* hostType = login.webserviceProtocolArg == "http" ? "22" : "27";
    std::string publicKey;
    agent_->GetServerPublicKey(publicKey);
    agent_->AddWebServiceHost(hostType, 1, "MAC", hostName, 80, publicKey, "", servicePath);
    result = agent_->RegisterAgentCertificate(login, userName, tokens, numericId, userType, errorText);
  }
  if (result < ClientCoreAgent::kRegistered) {
    agent_->Builder().ReportWebServerError(" CERTIFICATE REGISTRATION ERROR : " + errorText + "   ");
    return false;
  }
  const SessionRecord& record = *session_;
  agent_->AddRelayerHost(kRelayerType, kRelayerNumericId, "MAC", record.RELAY_SERVER_IP, record.REMOTE_PORT, "", "");
  const UserCertificate& certificate = agent_->Builder().MyCertificate();
  LogToFile("a+", mainLogPath_,
            "  -- Certificate VALID   PASS!!!!!!!!!!! NumID =%s -- Type=%s --  Featcode=%s -- VBHM = %s -- "
            "Baseversion=%s  -- ",
            numericId.c_str(), userType.c_str(), certificate.UserFeaturesCode.c_str(), certificate.vbhMode.c_str(),
            certificate.Version.c_str());
  SendLogFileReport(0);
  return true;
}

void OrvikCommon::OnCallRequest(job_unit_context& job) {
  const std::string text = PayloadText(job);
  const std::vector<std::string> fields = SplitFields(text, "|");
  if (fields.size() < kCallRequestFields) return;
  if (!MatchesLoginSession(*session_, fields[0], fields[1])) {
    LogToFile("a+", mainLogPath_, "!!! REJECTED CALL_REQUEST :  %s  ", BlankField(text, '|', kCallTokenField).c_str());
    return;
  }
  LogToFile("a+", mainLogPath_,
            "loginSessionID :  %s  loginSessionToken :  %s   remoteUserSvvMasterUIID :  %s  strSiteID :  %s  "
            "strAppointmentID :  %s  strExpirationUnixTimestamp :  %s  strRecordingFlag :  %s  ",
            fields[0].c_str(), "", fields[2].c_str(), fields[3].c_str(), fields[4].c_str(), fields[5].c_str(),
            fields[6].c_str());
  agent_->StartWorkerTask(WTASK_REPORT_TO_PORTAL_SPLIT, nullptr, "ValidateUserVideoCallRequestParams",
                          text + "|osx", 0, 0, 0, 0);
}

void OrvikCommon::ValidateCallRequestXmlParams(const std::string& text, XmlDataParser& document) {
  const std::string sessionId = Element(document, "clientLoginSessionId");
  if (!MatchesLoginSession(*session_, sessionId, Element(document, "clientLoginSessionToken"))) {
    LogToFile("a+", mainLogPath_, "!!! REJECTED CALL_REQUEST :  %s  ", LoggableDocument(text).c_str());
    return;
  }
  LogToFile("a+", mainLogPath_,
            "loginSessionID :  %s  loginSessionToken :  %s   remoteUserSvvMasterUIID :  %s  strSiteID :  %s  "
            "strAppointmentID :  %s  strExpirationUnixTimestamp :  %s  strRecordingFlag :  %s    visitType:%s  "
            "visitorType:%s ",
            sessionId.c_str(), "", Element(document, "remoteQuarnelUid").c_str(),
            Element(document, "inmateSiteIdArg").c_str(), Element(document, "appointmentId").c_str(),
            Element(document, "expirationUnixTs").c_str(), Element(document, "recordingFlagArg").c_str(),
            Element(document, "visitType").c_str(), Element(document, "visitorType").c_str());
  document.AddElement({"Params"}, "AgentVersion", agent_->AgentName());
  std::string request;
  document.Print(request);
  agent_->StartWorkerTask(WTASK_REPORT_TO_PORTAL_SPLIT, nullptr, "ValidateCallRequestXmlParams", request, 0, 0, 0,
                          0);
}

void OrvikCommon::LogoutInSession(bool admin) {
  if (agent_->GetActiveSessionCount() > 0) {
    agent_->ReportAllSessionsStatus(admin ? "adminkill" : "err_logout_insession");
    LogToFile("a+", mainLogPath_, "  :::::::::::::ERROR::::::::IN CALL:::LOGOUT !!!  ");
  }
  Logoff(kLogoutInSessionMs);
}
