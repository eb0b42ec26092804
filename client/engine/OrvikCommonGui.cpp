// What engine threads ask of the windows: commands posted for the main thread,
// prompts that wait for the user's answer, and the ring tone.

#include <memory>

#include "client/engine/OrvikCommon.h"
#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ThreadName.h"

namespace {

// A text to show from a thread of its own.
struct UIMessageTask {
  OrvikCommon* owner;
  int kind;
  std::string text;
};

constexpr int kShownUIMessageKinds = 3;

}  // namespace

std::shared_ptr<GuiAnswer> OrvikCommon::QueueGuiJob(uint8_t code, uint32_t sender, const std::string& text,
                                                    int timeoutMs, uint8_t flag) {
  job_unit_context command;
  command.message_code = code;
  command.session_ssrc = sender;
  command.message_text = text;
  command.length = static_cast<uint32_t>(timeoutMs);
  command.datatype = flag;
  std::shared_ptr<GuiAnswer> answer = guiJobs_.Post(command);
  WindowCommandQueued();
  return answer;
}

int OrvikCommon::PostGuiCommandAndWait(uint8_t code, uint32_t sender, const std::string& text, int timeoutMs,
                                       uint8_t flag) {
  const std::shared_ptr<GuiAnswer> answer = QueueGuiJob(code, sender, text, timeoutMs, flag);
  return GuiJobList::WaitForAnswer(*answer, timeoutMs);
}

bool OrvikCommon::showMessage(const std::string& text, int timeoutMs, uint8_t flag, bool question,
                              const job_unit_context* /*job*/) {
  LogToFile("a+", mainLogPath_, "OrvikCommon::showMessage [START] timeout=%d  msg=%s . ", timeoutMs, text.c_str());
  const uint8_t code = question ? kGuiQuestion : kGuiWarningBox;
  if (PostGuiCommandAndWait(code, 0, text, timeoutMs, flag) == GuiAnswer::kYes) return true;
  LogToFile("a+", mainLogPath_, "OrvikCommon::showMessage [END] timeout=%d  msg=%s . ", timeoutMs, text.c_str());
  return false;
}

void OrvikCommon::ShowErrorMessage(const std::string& text) {
  // Also in the log: before the window timers run nobody sees the box.
  LogToFile("a+", mainLogPath_, "%s", text.c_str());
  PostGuiCommandAndWait(kGuiErrorBox, 0, text, kErrorMessageTimeoutMs, 0);
}

void OrvikCommon::StartUIMessageTask(OrvikCommon* controller, int kind, const std::string& text) {
  auto task = std::make_unique<UIMessageTask>(UIMessageTask{controller, kind, text});
  pthread_t thread;
  if (!StartDetachedThread(&thread, "Start.WorkerUIMessageTask", UIMessageThreadEntry, task.get())) {
    if (controller != nullptr)
      LogToFile("a+", controller->mainLogPath_, "  Start.WorkerUIMessageTask failed : message not shown : %s ",
                text.c_str());
    return;
  }
  task.release();  // the thread owns it now
}

void* OrvikCommon::UIMessageThreadEntry(void* context) {
  NameThisThread("ui-message");
  const std::unique_ptr<UIMessageTask> task(static_cast<UIMessageTask*>(context));
  OrvikCommon* owner = task->owner;
  if (owner == nullptr) return nullptr;
  if (task->kind < kShownUIMessageKinds && !task->text.empty())
    owner->showMessage(task->text, kUIMessageTimeoutMs, 0, false, nullptr);
  owner->onHoldMessage_ = false;
  return nullptr;
}

bool OrvikCommon::StartRingPlayerTask() {
  pthread_t thread;
  if (StartDetachedThread(&thread, "Start.OrvikCommon.ThreadPhoneRingPlayerTask", RingPlayerThreadEntry, this))
    return true;
  ringing_ = false;
  LogToFile("a+", mainLogPath_, "  Start.OrvikCommon.ThreadPhoneRingPlayerTask failed .Application should exit...  ");
  return false;
}

void* OrvikCommon::RingPlayerThreadEntry(void* controller) {
  NameThisThread("ring");
  static_cast<OrvikCommon*>(controller)->RingPlayerLoop();
  return nullptr;
}

void OrvikCommon::RingPlayerLoop() {
  for (int ring = 0; ring < kMaximumRings && ringing_; ++ring) {
    PlayRingSound(ringFilePath_);
    Time().Pause(kRingPeriod);
  }
  ringing_ = false;
}
