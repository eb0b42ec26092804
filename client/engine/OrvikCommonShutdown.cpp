// The end of a login and the end of the process, both on the manager thread.

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/video/VideoCodecHolder.h"

namespace {

constexpr int kCameraStop = 2;
constexpr std::chrono::microseconds kPauseBeforeLogUpload{30100};
constexpr std::chrono::seconds kPauseBeforeLogout{2};

}  // namespace

bool OrvikCommon::IsAgentRegistered() { return agent_->IsRegistered(); }

void OrvikCommon::Logoff(int milliseconds) {
  if (!IsAgentRegistered()) return;
  ringing_ = false;
  PostCameraCommand(kCameraStop, "");
  OnLogoff();
  ClearIndexables(agent_->MonitorTargets());
  SendCloseSession(false);
  UpdateCallState(false);
  ClearLoginData();
  LogSessionParameters();
  LogToFile("a+", mainLogPath_, " --------------- LOGOFF ----------- ");
  Time().Pause(kPauseBeforeLogUpload);
  SendLogFileReport(0);
  if (milliseconds != 0) Time().Pause(std::chrono::milliseconds(milliseconds));
  Time().Pause(kPauseBeforeLogout);
  agent_->Logout();
}

void OrvikCommon::ClearLoginData() {
  SessionRecord& record = *session_;
  for (std::string* text : {&record.LOCAL_FULL_NAME, &record.LOCAL_UIDNAME, &record.WEB_SESSION_TOKENS,
                            &record.WEBSERVER_PROTOCOL, &record.WEBSERVER_URL_FULL_AUTHORITYNAME,
                            &record.WEBSERVER_NAME, &record.WEBSERVER_ADDR, &record.WEBSERVER_QUARNEL_BASEPATH,
                            &record.REMOTE_PEER_REMOTE_IP, &record.DEST_UIDNAME, &record.DEST_FULL_NAME,
                            &record.RELAY_SERVER_IP})
    text->clear();
  record.CALL_SESSION_ID = 0;
  record.REMOTE_PEER_PORT = 0;
  record.LOCAL_USER_NUMERIC_ID = 0;
  record.DEST_USER_NUMERIC_ID = 0;
  record.REMOTE_PORT = 0;
  record.loggedIn = 0;
  record.userType = 0;
  hostRegistrationFailures_ = 0;
}

void OrvikCommon::LogSessionParameters() {
  const SessionRecord& record = *session_;
  // The web session tokens stay out of the log.
  const std::string text =
      "--loggedIn= " + std::to_string(record.loggedIn) + " --REMOTE_PEER_REMOTE_IP=" + record.REMOTE_PEER_REMOTE_IP +
      " --REMOTE_PEER_PORT=" + std::to_string(record.REMOTE_PEER_PORT) +
      " --CALL_SESSION_ID=" + std::to_string(record.CALL_SESSION_ID) + " --LOCAL_FULL_NAME=" + record.LOCAL_FULL_NAME +
      " --DEST_FULL_NAME=" + record.DEST_FULL_NAME + " --DEST_UIDNAME=" + record.DEST_UIDNAME +
      " --LOCAL_UIDNAME=" + record.LOCAL_UIDNAME + " --DEST_USER_NUMERIC_ID=" +
      std::to_string(record.DEST_USER_NUMERIC_ID) +
      " --LOCAL_USER_NUMERIC_ID=" + std::to_string(record.LOCAL_USER_NUMERIC_ID) +
      " --WEBSERVER_PROTOCOL=" + record.WEBSERVER_PROTOCOL +
      " --WEBSERVER_URL_FULL_AUTHORITYNAME=" + record.WEBSERVER_URL_FULL_AUTHORITYNAME +
      " --WEBSERVER_NAME=" + record.WEBSERVER_NAME + " --WEBSERVER_ADDR=" + record.WEBSERVER_ADDR +
      " --WEBSERVER_QUARNEL_BASEPATH=" + record.WEBSERVER_QUARNEL_BASEPATH +
      " --RELAY_SERVER_IP=" + record.RELAY_SERVER_IP + " --REMOTE_PORT=" + std::to_string(record.REMOTE_PORT);
  LogToFile("a+", mainLogPath_, "  %s   ", text.c_str());
}

void OrvikCommon::SetStopping() {
  stopping_ = true;
  cameraWork_.Notify();
  videoWork_.Notify();
}

void OrvikCommon::Shutdown() {
  if (session_->state <= 0 && agent_->GetActiveSessionCount() >= 1) {
    agent_->ReportAllSessionsStatus("userkill");
    LogToFile("a+", mainLogPath_, "  :::::::::::::ERROR::::::::IN CALL:::APP KILLED!!!  ");
    SendLogFileReport(0);
  }
  if (stopping_) return;  // a shutdown is under way
  PostGuiCommand(kGuiMinimise);
  Logoff(kShutdownLogoffMs);
  codecHolder_->CloseEncoder();
  audio_->Close();
  SetStopping();
  LogToFile("a+", mainLogPath_, "--------------- CLEANUP EXECUTED ----------- ");
  agent_->StopNetworkAgentRoutine();
  StopBrowserBridge();
  // Engine threads still run: no destructor may run under them.
  EndProcessAfterLeakCheck(0);
}
