// The main log: started anew at each start, rotated over three files so the
// data folder never holds more than three of them, and uploaded on request.

#include <unistd.h>

#include "agent/WorkerTask.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/FileHelpers.h"
#include "common/base/Log.h"
#include "common/web/BrowserBridge.h"
#include "media/audio/AudioInOutStreamManager.h"

namespace {

constexpr int64_t kMaxMainLogBytes = 131072;
// A log this large is rotated at the next manager pass, whatever the session
// state and however long ago the last regular check was: a flood of logged
// input would otherwise fill the disk between two regular checks. One more
// limit is the room left for what a pass may write.
constexpr int64_t kFloodedMainLogBytes = 2 * kMaxMainLogBytes;
constexpr int kMainLogFiles = 3;

}  // namespace

void OrvikCommon::OpenLogFile() {
  const std::string path = dataFolder_ + "vistrel." + std::to_string(logIndex_) + ".log";
  mainLogPath_.Set(path);
  LogToFile("w", path, "%s . ", path.c_str());
  controlQueue_.LogDropsTo(path);
  char workingPath[512] = "";
  if (getcwd(workingPath, sizeof workingPath) == nullptr) workingPath[0] = '\0';
  LogToFile("a+", path, "working_path = %s . ", workingPath);
}

void OrvikCommon::CheckLogRotation() { RotateLogLargerThan(kMaxMainLogBytes); }

void OrvikCommon::CheckLogFlood() { RotateLogLargerThan(kFloodedMainLogBytes); }

void OrvikCommon::RotateLogLargerThan(int64_t bytes) {
  // A log that cannot be measured reads as 0 bytes and stays.
  if (GetFileSize(MainLogPath().c_str()) <= bytes) return;
  logIndex_ = (logIndex_ + 1) % kMainLogFiles;
  OpenLogFile();
  const std::string path = MainLogPath();
  if (audio_) audio_->SetLogPath(path);
  if (agent_) agent_->SetLogFileName(path);
  CBrowserBridge::GetInstance()->SetLogPath(path);  // the bridge that StartBrowserBridge started
}

void OrvikCommon::SendLogFileReport(int /*unused*/) {
  const std::string path = MainLogPath();
  if (!agent_ || GetFileSize(path.c_str()) <= 0) return;
  agent_->StartWorkerTask(WTASK_REPORT_LOGFILE, nullptr, path, "", 0, 0, 0, 0);
}
