// The call state: turning the call on starts the audio devices and restores
// the window; turning it off (every manager pass without a session) stops
// them, writes the call's statistics once and zeroes the counters. While the
// client monitors someone's call it keeps listening instead.

#include "agent/records/NetworkSession.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Indexable.h"
#include "common/base/Log.h"
#include "media/audio/AudioInOutStreamManager.h"

namespace {

constexpr int kAudioFailureShownMs = 12000;
constexpr uint8_t RORVIKMSG_CLOSE_SESSION = 139;
constexpr uint8_t PEER_TEXT_MESSAGE = 142;
constexpr uint8_t kSignallingDatatype = 2;
constexpr int kErrorNotice = 0;
constexpr const char* kCallLostText =
    "The call has ended: nothing was heard from the other party for 30 seconds. The network connection may have "
    "been lost. ";

}  // namespace

void OrvikCommon::UpdateCallState(bool on) {
  SessionRecord& record = *session_;
  if (on) {
    agent_->ResetCaptureEventCountDown();
    // The service may give a new call the last one's session id: how that
    // call ended says nothing of this one.
    if (!record.inCall) callEndCause_ = CallEndCause();
    record.inCall = 1;
    if (!record.sendVideo) cameraUse_.CallStarted();
    record.sendVideo = 1;
    cameraWork_.Notify();  // a paused camera resumes for the call
    record.acceptRemoteVideo = 1;
    record.callStartTime = Time().Now();
    keyFrames_.CallStarted(Time().SteadyMs());
    ringing_ = false;
    if (!audio_->StartRecording()) ShowAudioFailure(audio_->GetRecorderError());
    if (!audio_->StartPlaying()) ShowAudioFailure(audio_->GetRendererError());
    LogToFile("a+", mainLogPath_, "UpdateCallState::BEFORE::SW_RESTORE ...");
    PostGuiCommand(kGuiRestore);
    LogToFile("a+", mainLogPath_, "UpdateCallState::AFTER::SW_RESTORE");
  } else {
    PurgeExpiredIndexables(agent_->MonitorTargets());
    if (!agent_->MonitorTargets().empty()) {
      record.inCall = 1;
      record.acceptRemoteVideo = 1;
      if (!audio_->StartPlaying()) ShowAudioFailure(audio_->GetRendererError());
      return;
    }
    TurnCallOff();
  }
  ResetCallCounters();
}

void OrvikCommon::TurnCallOff() {
  SessionRecord& record = *session_;
  if (record.sendVideo) {
    record.sendVideo = 0;
    cameraWork_.Notify();  // the camera may pause again
  }
  // Every manager pass without a session turns the call off: only the end of
  // a call or of a listening has receivers to close. They go now, with their
  // decoders: a receiver its sender closed would otherwise drop the next
  // call's pictures of that sender when the service gives the call the same
  // session id. The flag is cleared before the notice: a receiver thread
  // woken first would find the call still on and sleep on, with nothing to
  // wake it again.
  if (record.acceptRemoteVideo) {
    record.acceptRemoteVideo = 0;
    videoWork_.Notify();
  }
  // The recorder stops on the pass that ends the call or the listening: a
  // recorder stop waits out the device's drain time even when nothing
  // records, which would hold every idle manager pass.
  if (record.inCall) audio_->StopRecording();
  audio_->StopPlaying();
  const time_t now = Time().Now();
  const auto seconds = static_cast<float>(now - record.callStartTime);
  const CallEndCause::Cause cause = callEndCause_.Classify(record.CALL_SESSION_ID);
  if (record.inCall && cause != CallEndCause::Cause::kHungUp) ReportCallLost(cause);
  if (seconds > 0 && record.inCall && record.CALL_SESSION_ID != 0) {
    const std::string logPath = MainLogPath();
    audio_->LogAudioStatistics(record.CALL_SESSION_ID, seconds, logPath);
    LogSessionStatistics(record, record.CALL_SESSION_ID, seconds, agent_->RefusedFromNetwork() - refusedBeforeCall_,
                         logPath);
  }
  record.inCall = 0;
  record.statistics[SessionRecord::VideoExtraCounter] = 0;
  record.statistics[SessionRecord::VideoSourceTimeStamp] = 0;
  record.callStartTime = now;
}

void OrvikCommon::GiveUpSilentCall(uint32_t contactId, NetworkSession& session) {
  SessionRecord& record = *session_;
  if (!record.inCall || session.SessionID != record.CALL_SESSION_ID || contactId != record.DEST_USER_NUMERIC_ID) {
    return;
  }
  callEndCause_.NoteGivenUp(session.SessionID);
  LogToFile("a+", mainLogPath_, " [ERROR] call %u given up: no message from %s (%u) for %lld s; telling it ",
            record.CALL_SESSION_ID, record.DEST_UIDNAME.c_str(), contactId,
            static_cast<long long>(NetworkSession::kIdleSeconds));
  const auto tell = [&](uint8_t code, const std::string& text) {
    agent_->SEND_RemoteContact(contactId, code, kSignallingDatatype, session.SessionID,
                               record.datagramSequenceCounters[0], record.signallingMessageCounter,
                               reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1),
                               true, true);
  };
  tell(PEER_TEXT_MESSAGE, CallEndCause::kGiveUpNotice);
  tell(RORVIKMSG_CLOSE_SESSION, record.finishedTag);
}

void OrvikCommon::ReportCallLost(CallEndCause::Cause cause) {
  const SessionRecord& record = *session_;
  if (cause == CallEndCause::Cause::kPartnerGaveUp) {
    LogToFile("a+", mainLogPath_, " [ERROR] call %u lost: %s (%u) heard nothing from here for %lld s and gave it up ",
              record.CALL_SESSION_ID, record.DEST_UIDNAME.c_str(), record.DEST_USER_NUMERIC_ID,
              static_cast<long long>(NetworkSession::kIdleSeconds));
  } else {
    LogToFile("a+", mainLogPath_, " [ERROR] call %u lost: no message from %s (%u) for %lld s ",
              record.CALL_SESSION_ID, record.DEST_UIDNAME.c_str(), record.DEST_USER_NUMERIC_ID,
              static_cast<long long>(NetworkSession::kIdleSeconds));
    StartUIMessageTask(this, kErrorNotice, kCallLostText);
  }
  agent_->ReportSessionStatus(false, "err_badnet", record.CALL_SESSION_ID, record.DEST_UIDNAME,
                              static_cast<int32_t>(record.DEST_USER_NUMERIC_ID), 0);
}

void OrvikCommon::ResetCallCounters() {
  SessionRecord& record = *session_;
  record.statistics[SessionRecord::VideoCapturedCounter] = 0;
  record.statistics[SessionRecord::VideoEncCounter] = 0;
  for (int counter = SessionRecord::VideoOutProdSyncerRounds; counter <= SessionRecord::VideoRemoteConsumCounter;
       ++counter) {
    record.statistics[counter] = 0;
  }
  audio_->ResetEchoCanceller();
  agent_->ResetReportCounters();
  refusedBeforeCall_ = agent_->RefusedFromNetwork();
}

void OrvikCommon::ShowAudioFailure(const std::string& text) {
  // A warning that closes itself; the call goes on meanwhile.
  QueueGuiJob(kGuiWarningBox, 0, text, kAudioFailureShownMs, 0);
}

void OrvikCommon::LogSessionStatistics(const SessionRecord& record, uint32_t sessionId, float seconds,
                                       uint64_t refused, const std::string& logPath) {
  const auto count = [&record](SessionRecord::StatisticsCounter counter) {
    return static_cast<unsigned>(record.statistics[counter]);
  };
  const auto perSecond = [&](SessionRecord::StatisticsCounter counter) {
    return static_cast<float>(count(counter)) / seconds;
  };
  const auto kilobitsPerSecond = [&](SessionRecord::StatisticsCounter counter) {
    return static_cast<float>(count(counter)) * 8.0f / (seconds * 1024.0f);
  };
  const char* path = logPath.c_str();
  using S = SessionRecord;
  LogToFileRaw("a+", path, "\n ----GlobalStatisticsForSessionBEGIN---SessionID =%u \n", sessionId);
  LogToFileRaw("a+", path, "\n SessionDuration = %f seconds \n", seconds);
  LogToFileRaw("a+", path, "\n ---OUT----\n");
  LogToFileRaw("a+", path, "\n VideoCapturedCounter  = %u \n", count(S::VideoCapturedCounter));
  LogToFileRaw("a+", path, "\n VideoCapturedCounterPerSecond  = %f \n", perSecond(S::VideoCapturedCounter));
  LogToFileRaw("a+", path, "\n VideoEncCounter  = %u \n", count(S::VideoEncCounter));
  LogToFileRaw("a+", path, "\n VideoBytesSentCounterPerSecond = %f Kbit/s \n", kilobitsPerSecond(S::VideoBytesSent));
  LogToFileRaw("a+", path, "\n VideoSourceTimeBase = %u  \n\n VideoSourceTimeStamp = %u   \n",
               count(S::VideoSourceTimeBase), count(S::VideoSourceTimeStamp));
  LogToFileRaw("a+", path, "\n VideoOutProdSyncerRounds = %u   \n", count(S::VideoOutProdSyncerRounds));
  LogToFileRaw("a+", path, "\n VideoExtraCounter = %u   \n", count(S::VideoExtraCounter));
  LogToFileRaw("a+", path, "\n VideoMixCounter = %u   \n", count(S::VideoMixCounter));
  LogToFileRaw("a+", path, "\n VideoSoloCounter = %u   \n\n", count(S::VideoSoloCounter));
  LogToFileRaw("a+", path, "\n AudioSentCounter  = %u  \n", count(S::AudioSentCounter));
  LogToFileRaw("a+", path, "\n AudioBytesSentCounterPerSecond = %f Kbit/s  \n", kilobitsPerSecond(S::AudioBytesSent));
  LogToFileRaw("a+", path, "\n ----IN-------------------\n");
  LogToFileRaw("a+", path, "\n VideoPlayedCounter  = %u   \n", count(S::VideoPlayedCounter));
  LogToFileRaw("a+", path, "\n VideoPlayedCounterPerSecond  = %f   \n", perSecond(S::VideoPlayedCounter));
  LogToFileRaw("a+", path, "\n VideoBytesReceived = %f Kbit/s  \n", kilobitsPerSecond(S::VideoBytesReceived));
  LogToFileRaw("a+", path, "\n VideoLateCounter  = %u   \n", count(S::VideoLateCounter));
  LogToFileRaw("a+", path, "\n VideoDecoderErrCnt  = %u   \n", count(S::VideoDecoderErrCnt));
  LogToFileRaw("a+", path, "\n VideoRemoteProdCounter  = %u   \n", count(S::VideoRemoteProdCounter));
  LogToFileRaw("a+", path, "\n VideoRemoteConsumCounter  = %u   \n", count(S::VideoRemoteConsumCounter));
  // Forgeries and floods leave their trace in the call they aimed at.
  LogToFileRaw("a+", path, "\n RefusedFromNetwork  = %llu   \n", static_cast<unsigned long long>(refused));
  LogToFileRaw("a+", path, "\n ----GlobalStatisticsForSessionEND---------\n");
}
