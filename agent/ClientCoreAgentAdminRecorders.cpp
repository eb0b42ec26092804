// What a recorder node tells this client: session items to upload (80), a
// monitored user's session (87), a failed critical recording (88) and the
// capture statuses it acknowledged (89). Only a peer whose certificate names
// the recorder user type is heard.

#include <openssl/crypto.h>

#include "agent/AgentMessageCodes.h"
#include "agent/AgentPayloadText.h"
#include "agent/ClientCoreAgent.h"
#include "agent/PeerHandshake.h"
#include "agent/TextList.h"
#include "common/base/Log.h"

namespace {

constexpr const char* kUploadRequestName = "SessionItemInfosUploadRequest";
constexpr size_t kCaptureStatusesKept = 4;

}  // namespace

void ClientCoreAgent::OnUploadSessionItemsInfos(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) {
    LogToFile("a+", LogPath(),
              "  --------FAILED!!! ---- GetMessageFromRemoteObj(UPLOAD_SESSION_ITEMS_INFOS).--ID= %u---  ",
              job.Sender_ID);
    return;
  }
  const std::string text = PayloadText(job);
  if (!sender->IsRecorder()) {
    LogToFile("a+", LogPath(), "  FAILED!!! FAILED!!! UPLOAD_SESSION_ITEMS_INFOS : %s !---------- ", text.c_str());
    return;
  }
  if (countRecordsMetaForwardsToPortal_ != 0) {
    LogToFile("a+", LogPath(),
              "  SESSION_ITEM_INFOS_UPLOAD_REQUEST--------countRecordsMetaForwardsToPortal = %u ---  SKIP !!!",
              countRecordsMetaForwardsToPortal_);
    return;
  }
  const auto ownId = static_cast<int32_t>(GetMyNumericID());
  StartReportTask(true, text, kUploadRequestName, ownId, ownId, static_cast<int32_t>(job.session_ssrc), 0);
}

// The report carries a session key: failure lines show its length only.
void ClientCoreAgent::OnSessionInfosReportMonitor(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) {
    LogToFile("a+", LogPath(),
              "  --------FAILED!!! ---- GetMessageFromRemoteObj(SESSION_INFOS_REPORT_MONITOR).--ID= %u---  ",
              job.Sender_ID);
    return;
  }
  std::string text = PayloadText(job);
  bool filed = false;
  if (sender->IsRecorder()) {
    LogToFile("a+", LogPath(), "  SESSION_INFOS_REPORT_MONITOR : len=%u   Sender_ID=%u   addr=%s  port=%u  ",
              job.length, job.Sender_ID, job.Str.c_str(), job.remote_port);
    const auto entry = MonitorTargets().find(job.session_ssrc);
    const bool monitored = entry != MonitorTargets().end() && entry->second != nullptr;
    filed = !monitored || ProcessSessionInfosReport(text, *static_cast<CloudUser*>(entry->second), true);
  }
  OPENSSL_cleanse(text.data(), text.size());
  OPENSSL_cleanse(job.data_buffer, job.length);
  if (!filed) {
    LogToFile("a+", LogPath(), "  FAILED!!! FAILED!!! SESSION_INFOS_REPORT_MONITOR : len=%u  Sender_ID=%u !---------- ",
              job.length, job.Sender_ID);
  }
}

void ClientCoreAgent::OnCriticalRecordingFailed(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) {
    LogToFile("a+", LogPath(),
              "  --------FAILED!!! ---- GetMessageFromRemoteObj(SESSION_CRITICAL_RECORDING_FAILED).--ID= %u---  ",
              job.Sender_ID);
    return;
  }
  const std::string text = PayloadText(job);
  if (!sender->IsRecorder()) {
    LogToFile("a+", LogPath(),
              "  FAILED!!! FAILED!!! ( INVALID HOST )SESSION_CRITICAL_RECORDING_FAILED : %s !---------- ",
              text.c_str());
    return;
  }
  LogToFile("a+", LogPath(), "  SESSION_CRITICAL_RECORDING_FAILED : %s  Sender_ID=%u   addr=%s  port=%u  ",
            text.c_str(), job.Sender_ID, job.Str.c_str(), job.remote_port);
  // The controller interrupts the call.
  PostAppMessage(SERVER_ERROR, text, true);
}

// The recorder check no longer sends an acknowledged command to the recorder.
void ClientCoreAgent::OnCaptureStatusAck(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) {
    LogToFile("a+", LogPath(), "  --------FAILED!!! ---- GetMessageFromRemoteObj(ACK_MY_CAPTURE_STATUS).--ID= %u---  ",
              job.Sender_ID);
    return;
  }
  const std::string text = PayloadText(job);
  if (!sender->IsRecorder()) {
    LogToFile("a+", LogPath(), "  FAILED!!! FAILED!!! ACK_MY_CAPTURE_STATUS : %s !---------- ",
              LoggableCommandText(text).c_str());
    return;
  }
  TextListAddBounded(sender->captureStatuses, text, kCaptureStatusesKept);
}
