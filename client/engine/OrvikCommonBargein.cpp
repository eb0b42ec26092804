// Barge-in: an administrator's message to a running call, a text shown for a
// while or a recorded prompt played into the call. The control text arrives
// on the manager thread, from the agent (188) or from the peer (151); a player
// thread of its own shows or plays it while the audio engine's barge-in state
// steers the call's audio, then marks the barge-in as just ended for 12 s.
// Overlapping barge-ins take turns (BargeinTurns.h): the newest wins.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "client/engine/BargeinControl.h"
#include "client/engine/BargeinPromptDownload.h"
#include "client/engine/DataFolder.h"
#include "client/engine/JobText.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/DetachedThread.h"
#include "common/base/FileHelpers.h"
#include "common/base/Log.h"
#include "common/base/ThreadName.h"
#include "common/base/WavSamples.h"
#include "media/audio/AudioInOutStreamManager.h"

// One barge-in for the player thread, which owns it. Everything the player
// needs of the session is read here, on the manager thread.
struct BargeinTask {
  OrvikCommon* controller = nullptr;
  BargeinTurns::Turn turn = BargeinTurns::kNoTurn;
  uint8_t messageType = 0;
  uint32_t CALL_SESSION_ID = 0;
  uint32_t DEST_USER_NUMERIC_ID = 0;
  uint32_t LOCAL_USER_NUMERIC_ID = 0;
  uint32_t firstDatagramCounter = 0;
  uint32_t userType = 0;
  uint32_t audience = 0;
  uint32_t durationSeconds = 0;
  std::string title;  // the content field is shown nowhere
  std::string audioAddress;
};

namespace {

constexpr const char* kPlayerLabel = "Start.OrvikCommon.ThreadBargeinPlayerTask";
constexpr uint8_t kTextJobDatatype = 2;
constexpr uint16_t kModeThisSide = 1;
constexpr uint16_t kModeOtherSide = 2;
constexpr uint16_t kModeJustEnded = 4;
constexpr uint16_t kModeNone = 0;
constexpr uint16_t kBargeinKindCall = 2;
// Users of type 1 hear the prompt; users of type 2 addressed by the
// barge-in hear silence in place of the call.
constexpr uint32_t kUserTypeHearingPrompts = 1;
constexpr uint32_t kUserTypeSilenced = 2;

}  // namespace

bool OrvikCommon::OnReceiveBargeinControlMessage(job_unit_context& job, bool local) {
  if (job.data_buffer != nullptr && job.length > 0) job.data_buffer[job.length - 1] = 0;
  const std::string text = PayloadText(job);
  LogToFile("a+", mainLogPath_, "Enter   OnReceiveBargeinControlMessage  %s ", text.c_str());
  const BargeinControl control = ReadBargeinControl(text);

  std::unique_ptr<BargeinTask> task(new (std::nothrow) BargeinTask());
  if (!task) return true;
  task->controller = this;
  task->messageType = control.messageType;
  task->CALL_SESSION_ID = session_->CALL_SESSION_ID;
  task->DEST_USER_NUMERIC_ID = session_->DEST_USER_NUMERIC_ID;
  task->LOCAL_USER_NUMERIC_ID = session_->LOCAL_USER_NUMERIC_ID;
  task->firstDatagramCounter = session_->datagramSequenceCounters[0];
  task->userType = session_->userType;
  task->audience = control.audience;
  task->durationSeconds = control.durationSeconds;
  uint16_t mode = kModeOtherSide;
  if (AddressesThisSide(control.audience, local)) {
    task->title = control.title;
    mode = kModeThisSide;
  } else {
    task->title = kBargeinOtherPartyText;
  }
  task->audioAddress = control.audioAddress;

  const BargeinTurns::Turn turn = bargeinTurns_.Admit(mode, [&task](BargeinTurns::Turn given) {
    task->turn = given;
    pthread_t thread;
    return StartDetachedThread(&thread, kPlayerLabel, BargeinPlayerThreadEntry, task.get());
  });
  if (turn == BargeinTurns::kNoTurn) {
    LogToFile("a+", mainLogPath_, "  %s failed .Application should exit...  ", kPlayerLabel);
    return true;
  }
  task.release();  // the player owns it now
  return true;
}

void* OrvikCommon::BargeinPlayerThreadEntry(void* context) {
  NameThisThread("bargein");
  std::unique_ptr<BargeinTask> task(static_cast<BargeinTask*>(context));
  OrvikCommon& controller = *task->controller;
  controller.PlayBargein(*task);
  task.reset();
  controller.bargeinTurns_.Leave();
  return nullptr;
}

void OrvikCommon::PlayBargein(const BargeinTask& task) {
  agent_->ResetCaptureEventCountDown();
  if (task.messageType == kBargeinText) ShowBargeinText(task);
  if (task.messageType == kBargeinRecordedAudio) PlayRecordedBargein(task);
  EndBargeinMode(task.turn);
}

void OrvikCommon::ShowBargeinText(const BargeinTask& task) {
  LogToFile("a+", mainLogPath_, "  BEGIN ......BARGEIN_TEXT_TYPE display ...  ");
  const int32_t displayMs = BargeinDisplayMilliseconds(task.durationSeconds);
  job_unit_context textJob;
  textJob.message_code = task.messageType;
  textJob.datatype = kTextJobDatatype;
  textJob.session_ssrc = task.CALL_SESSION_ID;
  textJob.group_timestamp = static_cast<uint32_t>(displayMs);
  textJob.Seqnumber = task.firstDatagramCounter;
  textJob.Sender_ID = task.DEST_USER_NUMERIC_ID;
  textJob.Receiver_ID = task.LOCAL_USER_NUMERIC_ID;
  textJob.message_text = task.title;
  showMessage(task.title, displayMs, 0, false, &textJob);
  onHoldMessage_ = false;
  LogToFile("a+", mainLogPath_, "  FINISH .....BARGEIN_TEXT_TYPE  ...  ");
}

void OrvikCommon::PlayRecordedBargein(const BargeinTask& task) {
  LogToFile("a+", mainLogPath_, "  BEGIN ......BARGEIN_MSG_TYPE_PRERECORD_AUDIO...  ");
  if (task.userType == kUserTypeHearingPrompts) {
    PlayBargeinPrompt(task);
    LogToFile("a+", mainLogPath_, "  FINISH .....BARGEIN_MSG_TYPE_PRERECORD_AUDIO...  ");
  } else if (task.userType == kUserTypeSilenced && task.audience == kAudienceReceiver) {
    SilenceCallForBargein(task);
  }
}

void OrvikCommon::PlayBargeinPrompt(const BargeinTask& task) {
  // The download too waits for the turn: every player writes the same file.
  if (!bargeinTurns_.AwaitEngine(task.turn)) return;
  std::string promptPath = bargeinPromptPath_;
  uint32_t playSeconds = kFallbackPromptSeconds;
  if (task.audioAddress.empty()) {
    LogToFile("a+", mainLogPath_, "URL for Download audio barge in prompt is empty.");
  } else if (DownloadBargeinPrompt(task.audioAddress, ResolveDataFile(kDownloadedPromptName))) {
    promptPath = ResolveDataFile(kDownloadedPromptName);
    playSeconds = task.durationSeconds;
    LogToFile("a+", mainLogPath_, "Download audio barge in prompt successfully.");
  } else {
    LogToFile("a+", mainLogPath_, "Download audio barge in prompt failed.");
  }

  if (bargeinTurns_.IsSuperseded(task.turn)) {
    bargeinTurns_.ReleaseEngine(task.turn);
    return;
  }
  // A file with no samples behind its header is skipped like a missing one.
  uint8_t* samples = nullptr;
  size_t bytes = 0;
  if (!FileExists(promptPath) || !ReadWavSamples(promptPath, samples, bytes)) {
    LogToFile("a+", mainLogPath_, "[WARNING]: [%s] could NOT be found.", promptPath.c_str());
    bargeinTurns_.ReleaseEngine(task.turn);
    return;
  }
  AudioInOutStreamManager& audio = *audio_;
  // The engine keeps a copy for as long as its threads read it.
  audio.SetBargeInPrompt(reinterpret_cast<const int16_t*>(samples),
                         static_cast<int32_t>(std::min<size_t>(bytes, std::numeric_limits<int32_t>::max())));
  std::free(samples);
  const time_t start = Time().Now();
  gPromptPlayOffset = 0;
  audio.mBargeInPromptSent = 0;
  audio.mBargeInKind = kBargeinKindCall;
  audio.mBargeInHasPrompt = 1;
  if (task.audience == kAudienceOtherParty) audio.mBargeInMuteRemote = 1;
  audio.mBargeInActive = 1;

  WaitWhileBargeinRuns(task.turn, start, playSeconds, kPromptCheckPeriod);
  audio.mBargeInActive = 0;
  audio.mBargeInMuteRemote = 0;
  // A newer barge-in waits for the engine: let it go at once.
  if (!bargeinTurns_.IsSuperseded(task.turn)) Time().Pause(kBargeinReleaseDelay);
  audio.EndBargeInPrompt();
  bargeinTurns_.ReleaseEngine(task.turn);
}

void OrvikCommon::SilenceCallForBargein(const BargeinTask& task) {
  if (!bargeinTurns_.AwaitEngine(task.turn)) return;
  AudioInOutStreamManager& audio = *audio_;
  const time_t start = Time().Now();
  audio.mBargeInMuteRemote = 1;
  audio.mBargeInKind = kBargeinKindCall;
  audio.mBargeInActive = 1;
  WaitWhileBargeinRuns(task.turn, start, task.durationSeconds, kSilenceCheckPeriod);
  audio.mBargeInActive = 0;
  audio.mBargeInMuteRemote = 0;
  if (!bargeinTurns_.IsSuperseded(task.turn)) Time().Pause(kBargeinReleaseDelay);
  bargeinTurns_.ReleaseEngine(task.turn);
}

void OrvikCommon::WaitWhileBargeinRuns(BargeinTurns::Turn turn, time_t start, uint32_t seconds,
                                       std::chrono::milliseconds period) {
  const AudioInOutStreamManager& audio = *audio_;
  do {
    Time().Pause(period);
  } while (BargeinMode() != kModeNone && Time().Now() - start < static_cast<time_t>(seconds) &&
           audio.mBargeInActive != 0 && !bargeinTurns_.IsSuperseded(turn));
}

void OrvikCommon::EndBargeinMode(BargeinTurns::Turn turn) {
  if (!bargeinTurns_.SetModeIfNewest(turn, kModeJustEnded)) return;
  agent_->ResetCaptureEventCountDown();
  constexpr std::chrono::seconds kStep{1};
  for (auto waited = std::chrono::seconds::zero(); waited < kBargeinEndedModeTime; waited += kStep) {
    if (bargeinTurns_.IsSuperseded(turn)) return;
    Time().Pause(kStep);
  }
  bargeinTurns_.SetModeIfNewest(turn, kModeNone);
}
