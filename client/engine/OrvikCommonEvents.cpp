// The engine's own alarms: a server error that the agent or a report task
// raised, a failed host registration (the web session has run out), and
// the stop of a jumbo monitoring that a local player ended.

#include <vector>

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t PEER_TEXT_MESSAGE = 142;
constexpr uint8_t kSignallingDatatype = 2;
constexpr int kWarningMessageKind = 2;
constexpr std::chrono::milliseconds kPauseBeforeClose{500};
constexpr int kWebSessionExpiredLogoffMs = 6000;
constexpr size_t kJumboTextStopThreshold = 100;  // characters; longer texts are stopped

constexpr const char* kRecommendReloginText =
    "Problem encountered during session verification. We recommend you to re-login. Thanks ";
constexpr const char* kClosingText =
    "Problem encountered during session verification. Application will now close. Please re-login and try again. "
    "Thanks ";

}  // namespace

void OrvikCommon::OnServerError(job_unit_context& job) {
  // Only the engine raises it: never a message from an address.
  if (!job.Str.empty() || job.remote_port != 0) return;
  const std::string& text = job.message_text;
  StartUIMessageTask(this, kWarningMessageKind, text);
  if (agent_->GetActiveSessionCount() >= 1) {
    const std::vector<uint8_t> data(text.c_str(), text.c_str() + text.size() + 1);
    agent_->SendToAllContactSessions(PEER_TEXT_MESSAGE, kSignallingDatatype, session_->datagramSequenceCounters[0],
                                     session_->signallingMessageCounter, data.data(),
                                     static_cast<uint32_t>(data.size()), 0);
    agent_->ReportAllSessionsStatus("err_badnet");
    if (job.abort != 0) {
      Time().Pause(kPauseBeforeClose);
      SendCloseSession(false);
    }
  }
  LogToFile("a+", mainLogPath_, " ERROR::_SERVER_ = %s  -- ", text.c_str());
}

void OrvikCommon::OnWebSessionExpired(bool registered) {
  if (registered) {
    hostRegistrationFailures_ = 0;
    return;
  }
  if (session_->loggedIn) {
    if (agent_->GetActiveSessionCount() >= 1) {
      agent_->ReportAllSessionsStatus("err_webexpired");
      LogToFile("a+", mainLogPath_, "  :::::::::::::ERROR::::::::IN CALL:::WEB EXPIRED !!!  ");
    }
    if (hostRegistrationFailures_ < 1) {
      StartUIMessageTask(this, kWarningMessageKind, kRecommendReloginText);
    } else {
      StartUIMessageTask(this, kWarningMessageKind, kClosingText);
      Logoff(kWebSessionExpiredLogoffMs);  // clears the count with the login
    }
  } else if (hostRegistrationFailures_ > 0) {
    session_->state = -1;  // the next manager pass shuts down
  }
  ++hostRegistrationFailures_;
}

bool OrvikCommon::StopJumboLiveMonitoring(const job_unit_context& job) {
  const JumboMonitoringText* stored = jumboTexts_.Find(job.session_ssrc);
  if (stored == nullptr || stored->text.size() <= kJumboTextStopThreshold) return false;
  agent_->PostLocalRecordCommand("StopJumboLiveMonitoringRequest", stored->text, 0);
  return true;
}
