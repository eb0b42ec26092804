// The remote screens' messages to their own engine (manager thread): every
// third second a screen reports its mode (REPORT_CANDIDATE), and on its close
// it says so (VIDEOPLAYER_DELETE_REGISTRATION). Copies of both go to the
// video path's media queues, the own call's to the direct queue, a monitored
// call's to the relayed one; a closing ends the own call or the monitoring.

#include <chrono>
#include <string>
#include <vector>

#include "agent/MsgBuilder.h"
#include "agent/WorkerTask.h"
#include "agent/records/CloudUser.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "client/engine/JobText.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

namespace {

constexpr const char* kOwnCallMode = "MODE_STANDARD";
constexpr uint8_t kSignallingDatatype = 2;
constexpr uint8_t kCloseSessionCode = 139;
constexpr time_t kMiddleSessionReportSeconds = 240;
constexpr int32_t kMiddleSessionReportPause = 2000;
constexpr int32_t kLastCaptureStartSecond = 8;
constexpr size_t kShortestName = 2;
constexpr size_t kShortestAdminInterruption = 5;
constexpr size_t kAdminInterruptionWithReason = 6;
constexpr uint32_t kTimeLeftMargin = 2;
constexpr std::chrono::milliseconds kAfterClosePause{10};

// What the video path needs of a player's message.
job_unit_context PlayerEvent(const job_unit_context& job, bool close) {
  job_unit_context entry;
  entry.message_code = job.message_code;
  entry.datatype = kSignallingDatatype;
  entry.session_ssrc = job.session_ssrc;
  entry.Seqnumber = job.Seqnumber;
  entry.Sender_ID = job.Sender_ID;
  entry.Str = job.Str;
  entry.remote_port = job.remote_port;
  entry.abort = close;
  return entry;
}

CloudUser* FindMonitorTarget(ClientCoreAgent& agent, uint32_t id) {
  const auto entry = agent.MonitorTargets().find(id);
  return entry == agent.MonitorTargets().end() ? nullptr : static_cast<CloudUser*>(entry->second);
}

// The target of a monitored call's player: its sender's, else its receiver's.
CloudUser* FindPlayerTarget(ClientCoreAgent& agent, const job_unit_context& job) {
  CloudUser* target = FindMonitorTarget(agent, job.Sender_ID);
  return target != nullptr ? target : FindMonitorTarget(agent, job.Receiver_ID);
}

NetworkSession* FindContactSession(NetworkContact& contact, uint32_t sessionId) {
  const auto found = contact.sessions.find(sessionId);
  return found == contact.sessions.end() ? nullptr : static_cast<NetworkSession*>(found->second);
}

}  // namespace

void OrvikCommon::ProcessReportCandidate(job_unit_context& job) {
  const std::string mode = PayloadText(job);
  if (!session_->inCall || mode.empty()) return;
  job_unit_context entry = PlayerEvent(job, false);
  if (mode != kOwnCallMode) {
    CloudUser* target = FindPlayerTarget(*agent_, job);
    if (target == nullptr) return;
    NetworkSession* session = MsgBuilder::FindSessionInContacts(target->contacts, job.session_ssrc);
    if (session == nullptr) return;
    const std::string text =
        session->Name.size() < kShortestName
            ? session->Name
            : EncodedBase64(DecodedBase64(session->Name) + "|riskprofile:" +
                            std::to_string(target->monitoringRiskLevel));
    const uint32_t timeLeft = session->TimeLeft <= kTimeLeftMargin ? session->TimeLeft
                                                                    : session->TimeLeft - kTimeLeftMargin;
    entry.message_text = std::to_string(timeLeft) + "|" + text;
    RelayedMediaQueue().Push(entry);
    return;
  }

  NetworkContact* contact = agent_->FindContact(job.Sender_ID);
  if (contact == nullptr) return;
  const std::string& peerName = contact->contactInfos.UserName;
  entry.uname = peerName;
  if (NetworkSession* session = FindContactSession(*contact, job.session_ssrc)) {
    if (job.created - contact->contactInfos.timeStamp > kMiddleSessionReportSeconds) {
      contact->contactInfos.timeStamp = Time().Now();
      agent_->ReportSessionStatus(false, "middle_session", job.session_ssrc, peerName, static_cast<int32_t>(job.Sender_ID),
                                  kMiddleSessionReportPause);
    }
    const int32_t capture = agent_->GetCaptureElapsedSeconds();
    const uint16_t bargein = BargeinMode();
    if ((capture >= 0 && capture <= kLastCaptureStartSecond) || bargein != 0) {
      std::string text = session->Name;
      if (bargein != 0 && session->Name.size() >= kShortestName) {
        const std::string plain = DecodedBase64(session->Name) + "|bargein:" + std::to_string(bargein);
        LogToFile("a+", mainLogPath_, "---Report Candidate= %s --- ", plain.c_str());
        text = EncodedBase64(plain);
      } else {
        LogToFile("a+", mainLogPath_, "---Report Candidate= %s  --- ", mode.c_str());
      }
      UpdateContactSessionInfos(*contact, *session, session->GetTimeLeft(), text);
    }
    entry.message_text = std::to_string(session->TimeLeft) + "|" + session->Name;
  }
  DirectMediaQueue().Push(entry);
  UpdateEchoCancellation(contact);
}

void OrvikCommon::OnVideoPlayerDeleteRegistration(job_unit_context& job) {
  const std::string mode = PayloadText(job);
  if (!session_->inCall || mode.empty()) return;
  LogToFile("a+", mainLogPath_, "  ---------- On VideoPlayer DeleteRegistration  : sess=%u user=%u  mode=%s  ",
            job.session_ssrc, job.Sender_ID, mode.c_str());
  const job_unit_context entry = PlayerEvent(job, true);
  if (mode == kOwnCallMode) {
    DirectMediaQueue().Push(entry);
    std::string peerName;
    const int removed = CloseContactSession(job.Sender_ID, job.session_ssrc, true, peerName);
    if (session_->inCall && removed == 1 && peerName.size() >= kShortestName)
      agent_->ReportSessionStatus(false, "finished", job.session_ssrc, peerName, static_cast<int32_t>(job.Sender_ID), 0);
    return;
  }

  // A monitoring player: "reason|...", where an administrator's interruption
  // names the call's parties.
  const std::vector<std::string> fields = SplitFields(mode, "|");
  if (fields.size() < 2) return;
  const bool interrupted = fields.size() >= kShortestAdminInterruption && fields[1] == "ADMIN_INTERRUPTED";
  std::string taskText = "StopLiveMonitoringRequest";
  uint8_t taskType = WTASK_REPORT_TO_PORTAL;
  if (interrupted) {
    taskText = fields[0] + "|" + fields[3] + "|" + fields[4];
    if (fields.size() >= kAdminInterruptionWithReason) taskText += "|" + fields[5];
    taskType = WTASK_NOTIFICATION_ADMIN_INTERRUPT_KILL_TARGET;
  }
  for (uint32_t id : {job.Sender_ID, job.Receiver_ID}) {
    CloudUser* target = FindMonitorTarget(*agent_, id);
    if (target == nullptr) continue;
    const std::string targetName = target->rec_infos.UserName;
    if (interrupted)
      agent_->ProcessRequestToKillTarget(targetName);
    else if (StopJumboLiveMonitoring(job))
      continue;
    agent_->StartWorkerTask(taskType, nullptr, taskText, targetName, 0, 0, 0, 0);
  }
  RelayedMediaQueue().Push(entry);
}

int OrvikCommon::CloseContactSession(uint32_t contactId, uint32_t sessionId, bool send, std::string& name) {
  if (send) {
    const std::string& tag = session_->finishedTag;
    const std::vector<uint8_t> data(tag.c_str(), tag.c_str() + tag.size() + 1);
    agent_->SEND_RemoteContact(contactId, kCloseSessionCode, kSignallingDatatype, sessionId,
                               session_->datagramSequenceCounters[0], session_->signallingMessageCounter, data.data(),
                               static_cast<uint32_t>(data.size()), true, true);
  }
  const int removed = agent_->RemoveContact(contactId, name) ? 1 : 0;
  Time().Pause(kAfterClosePause);
  return removed;
}
