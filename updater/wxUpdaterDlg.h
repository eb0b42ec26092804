#pragma once
// The updater's window side: a borderless splash frame that shows a picture,
// hidden except while the launcher asks for it. The launcher's requests come
// from the bridge's worker threads and wait in a queue that a 60 ms timer
// drains on the main thread, one command per tick, in the order posted.
//
// The dialog, its frame and its launcher live until the process ends: the
// bridge's worker threads may call into the launcher at any moment.

#include <pthread.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/base/JobUnitContext.h"

class OrvikTimer;
class wxFrame;
class wxImagePanel;
class wxOrvikLauncher;

class wxUpdaterDlg {
 public:
  // Window commands (the message code of a queued record).
  static constexpr uint8_t kHideFrame = 0;
  static constexpr uint8_t kShowFrame = 5;
  static constexpr int kGuiTimerPeriodMs = 60;

  wxUpdaterDlg();
  wxUpdaterDlg(const wxUpdaterDlg&) = delete;
  wxUpdaterDlg& operator=(const wxUpdaterDlg&) = delete;

  // Builds the hidden frame and the launcher and starts the launcher's bridge;
  // true when all of it worked. Main thread only.
  bool Init();
  // Queues one window command; safe from any thread.
  void PostGuiCommand(uint8_t code);
  // Runs the oldest queued command, if any. Main thread only.
  void ProcessGuiCommand();
  // Lays the frame out and centres it on the screen, without showing it.
  void LayoutFrame();
  static void OnGuiTimer(void* dialog);
  // The end on a termination signal: the bridge stopped once its request
  // under way is answered, a last log line, exit status 0. Main thread only.
  [[noreturn]] void EndInOrder(int signalNumber);
  static void OnTerminationSignal(void* dialog, int signalNumber);

  wxFrame* Frame() const { return frame_; }

 private:
  // Maps the frame even where the toolkit's record says it is shown.
  void ShowFrame();

  wxFrame* frame_ = nullptr;       // owned by the toolkit
  wxImagePanel* panel_ = nullptr;  // owned by the frame
  std::unique_ptr<OrvikTimer> timer_;
  pthread_mutex_t guiMutex_;
  std::list<job_unit_context> commands_;
  std::string logPath_;
  std::unique_ptr<wxOrvikLauncher> launcher_;
};
