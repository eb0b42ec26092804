// The manager thread: its loop, one pass, and the intake and dispatch of
// control messages.

#include <algorithm>
#include <cstdlib>

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

namespace {

constexpr int kLogRotationCheckSeconds = 420;
// The bridge logs the requests it refuses without waking the manager, so the
// flood check has no deadline of its own: it looks at least this often, and
// a flood of them grows the log by at most this long's worth.
constexpr int kLogFloodCheckSeconds = 1;
// The longest wait between two passes while a call runs: one audio packet's
// time, so that a call whose own audio stopped still ends within it.
constexpr std::chrono::milliseconds kCallPassBound{60};
// Polled or frequent codes that would flood the log.
constexpr int kQuietControlCodes[] = {102, 103, 106, 114, 115, 143, 167, 173, 175, 177, 178, 182};

bool IsQuietControlCode(int code) {
  return std::find(std::begin(kQuietControlCodes), std::end(kQuietControlCodes), code) != std::end(kQuietControlCodes);
}

}  // namespace

void OrvikCommon::ThreadClientManagerTask() {
  LogToFile("a+", mainLogPath_, "  OrvikCommon::ThreadClientManagerTask STARTED!!!!!   ");
  while (!agent_->StopFlag()) {
    agent_->RunAgentStep();
    ClientManagerStep();
    // Work that came during the pass wakes the next one at once; whatever
    // came meanwhile, that one pass takes it all. (The flood check names a
    // deadline at every pass; without one, only work would wake the loop.)
    const std::optional<std::chrono::milliseconds> wait = NextPassWait();
    managerWake_.WaitFor(wait ? std::chrono::microseconds(*wait) : WakeSignal::kNoDeadline);
  }
}

std::optional<std::chrono::milliseconds> OrvikCommon::NextPassWait() {
  // Read before the agent reads its own clock: a second that ends in between
  // makes the wait short, never long.
  const int64_t nowMs = Time().WallMs();
  const auto now = static_cast<time_t>(nowMs / 1000);
  PassSchedule schedule;
  agent_->NextDue(schedule);
  NextDue(schedule, now);
  return schedule.Wait(nowMs % 1000);
}

// A close ends by passes. A call, an invitation under way or a monitored
// call sends and ends by passes too (audio, sessions that expire, the call
// turned off), but what they send wakes the loop itself: each audio packet
// the capture thread makes, each message that comes. So they only bound the
// wait. (Audio that waits for a picture to ride with waits for the next
// packet's sync token either way.) Otherwise the regular log rotation check
// and the control queue's ageing have deadlines, and the flood check its
// period.
void OrvikCommon::NextDue(PassSchedule& schedule, time_t now) {
  controlQueue_.NextDue(schedule, now);
  schedule.DueAtSecond(now + kLogFloodCheckSeconds, now);
  if (stopping_ || session_->state <= 0) {
    schedule.DueNextPass();
    return;
  }
  const bool callRuns =
      agent_->GetSessionEntryCount() > 0 || session_->inCall != 0 || !agent_->MonitorTargets().empty();
  if (callRuns) {
    schedule.DueWithin(kCallPassBound);
    return;
  }
  if (session_->loggedIn) schedule.DueAtSecond(engineStartTime_ + kLogRotationCheckSeconds, now);
}

int OrvikCommon::ClientManagerStep() {
  if (stopping_ || session_->state <= 0) {
    Shutdown();
    return 0;
  }
  const time_t now = Time().Now();
  if (agent_->GetSessionEntryCount() == 0) {
    UpdateCallState(false);
    if (session_->loggedIn && now - engineStartTime_ >= kLogRotationCheckSeconds) {
      CheckLogRotation();
      engineStartTime_ = now;
    }
  }
  CheckLogFlood();
  controlQueue_.RunPass(now, [this](job_unit_context& job) { ProcessControlMessage(job); });
  ReviewMonitorTargets();
  SendCallMedia();
  return 0;
}

int OrvikCommon::OnAgentMessage(int /*unused*/, job_unit_context* job, void* context) {
  auto* controller = static_cast<OrvikCommon*>(context);
  if (controller->stopping_ || controller->session_->state <= 0) {
    std::free(job->data_buffer);
    job->data_buffer = nullptr;
    return 0;
  }
  job->created = controller->Time().Now();
  controller->QueueAgentMessage(*job);
  return 0;
}

bool OrvikCommon::QueueAgentMessage(job_unit_context& job) {
  if (IsControlMessage(job)) {
    const ControlQueue::Intake intake = controlQueue_.Add(job);
    job.data_buffer = nullptr;  // queued or freed: no longer the caller's
    if (intake == ControlQueue::Intake::kRefused) {
      LogToFile("a+", mainLogPath_, " [ERROR] control message %u refused: raddr =%s  rport =%u  sid=%u ",
                job.message_code, job.Str.c_str(), job.remote_port, job.Sender_ID);
    }
    return intake == ControlQueue::Intake::kQueued;
  }
  if (!session_->loggedIn) {
    std::free(job.data_buffer);
    job.data_buffer = nullptr;
    return true;
  }
  if (OnIncomingMediaPacket(job)) NotePartnerMedia();
  return true;
}

void OrvikCommon::NotePartnerMedia() {
  if (session_->inCall) keyFrames_.PartnerHeard(Time().SteadyMs());
  session_->lastReceiveTime = Time().Now();
}

void OrvikCommon::ProcessControlMessage(job_unit_context& job) {
  if (job.handled || !IsControlMessage(job)) return;
  // Handlers read the payload as text: it always ends in NUL.
  if (job.data_buffer != nullptr && job.length > 0) job.data_buffer[job.length - 1] = 0;
  if (!IsQuietControlCode(job.message_code)) {
    LogToFile("a+", mainLogPath_, "IN CTRL [%u] raddr =%s  rport =%u len=%u  sid=%u rid=%u ", job.message_code,
              job.Str.c_str(), job.remote_port, job.length, job.Sender_ID, job.Receiver_ID);
  }
  ProcessNetworkControlMessage(job);
  if (!job.handled) ProcessLocalMessage(job);
  job.handled = true;
}
