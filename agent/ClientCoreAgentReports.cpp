// Session status reports: one query text per session, sent by a worker task
// so that the manager thread never waits for the web service.

#include <string>

#include "agent/ClientCoreAgent.h"

namespace {

constexpr const char* kSessionReportName = "UserSessionInfosReport";
constexpr auto kPauseAfterAllSessions = std::chrono::milliseconds(500);

}  // namespace

std::string ClientCoreAgent::CaptureStatusText() {
  int status = 0;
  return FindMyRecorder(status, 'L') != nullptr ? "recorded" : "blank";
}

std::string ClientCoreAgent::SessionStatusQuery(const std::string& status, uint32_t sessionId,
                                                const std::string& remoteName) {
  return "status=" + status + "&sessionid=" + std::to_string(sessionId) +
         "&local_user_id=" + Builder().MyCertificate().UserName + "&remote_user_id=" + remoteName +
         "&capture_status=" + CaptureStatusText();
}

int ClientCoreAgent::ReportSessionStatus(bool critical, const std::string& status, uint32_t sessionId,
                                         const std::string& remoteName, int32_t value, int32_t extra) {
  if (remoteName.size() < 2) return -1;
  StartReportTask(critical, SessionStatusQuery(status, sessionId, remoteName), kSessionReportName,
                  static_cast<int32_t>(GetMyNumericID()), value, static_cast<int32_t>(sessionId), extra);
  return 0;
}

int ClientCoreAgent::ReportAllSessionsStatus(const std::string& status) {
  const auto ownId = static_cast<int32_t>(GetMyNumericID());
  for (auto& entry : Contacts()) {
    const auto* contact = static_cast<NetworkContact*>(entry.second);
    if (contact == nullptr) continue;
    for (auto& session : contact->sessions) {
      if (session.second == nullptr) continue;
      const uint32_t sessionId = static_cast<NetworkSession*>(session.second)->SessionID;
      StartReportTask(false, SessionStatusQuery(status, sessionId, contact->contactInfos.UserName),
                      kSessionReportName, ownId, ownId, static_cast<int32_t>(sessionId), 0);
    }
  }
  Pause(kPauseAfterAllSessions);
  return 0;
}
