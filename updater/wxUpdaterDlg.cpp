#include "updater/wxUpdaterDlg.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <new>

#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/RecursiveMutex.h"
#include "common/gui/OrvikTimer.h"
#include "resources/updater_splash.xpm"
#include "updater/UpdaterPaths.h"
#include "updater/wxImagePanel.h"
#include "updater/wxOrvikLauncher.h"

namespace {

constexpr const char* kGuiMutexLabel = "Get GuiMutex";
const wxSize kFrameSize(345, 220);
// A simple border, no caption or window buttons, always on top, no taskbar entry.
constexpr long kFrameStyle = wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;

}  // namespace

wxUpdaterDlg::wxUpdaterDlg() = default;

bool wxUpdaterDlg::Init() {
  logPath_ = GetUpdaterLogPath();
  CreateRecursiveMutex(&guiMutex_, "Create GuiMutexToken");
  // The panel's picture needs the XPM handler.
  wxInitAllImageHandlers();
  auto sizer = std::make_unique<wxBoxSizer>(wxHORIZONTAL);
  frame_ = new (std::nothrow)
      wxFrame(nullptr, wxID_ANY, "Corvane Updater", wxDefaultPosition, kFrameSize, kFrameStyle, "frame");
  if (frame_ != nullptr) panel_ = new (std::nothrow) wxImagePanel(frame_, updater_splash_xpm);
  timer_.reset(new (std::nothrow) OrvikTimer(&wxUpdaterDlg::OnGuiTimer, this));
  std::unique_ptr<wxOrvikLauncher> launcher(new (std::nothrow) wxOrvikLauncher());
  if (frame_ == nullptr || panel_ == nullptr || !launcher || !timer_) {
    LogToFile("a+", logPath_, " wxUpdaterDlg::Init() FAILED  \n");
    return false;
  }
  sizer->Add(panel_, 1, wxEXPAND, 0);
  frame_->SetSizer(sizer.release());
  LayoutFrame();
  timer_->Start(kGuiTimerPeriodMs);

  launcher->SetDialog(this);
  const bool bridgeStarted = launcher->StartBridge();
  launcher_ = std::move(launcher);
  frame_->Hide();
  return bridgeStarted;
}

void wxUpdaterDlg::PostGuiCommand(uint8_t code) {
  const MutexGuard guard(&guiMutex_, kGuiMutexLabel);
  if (!guard.Held()) return;
  try {
    job_unit_context command;
    command.message_code = code;
    commands_.push_back(command);
  } catch (...) {
    // Without memory for the record the command is dropped.
  }
}

void wxUpdaterDlg::ProcessGuiCommand() {
  job_unit_context command;
  {
    const MutexGuard guard(&guiMutex_, kGuiMutexLabel);
    if (!guard.Held() || commands_.empty()) return;
    command = commands_.front();
    commands_.pop_front();
  }
  if (command.message_code == kShowFrame) ShowFrame();
  if (command.message_code == kHideFrame) frame_->Hide();
}

// The toolkit marks the frame shown again when the display's report of an
// earlier mapping arrives after a hide: a splash opened and closed at once
// (a request with no client to start) on a busy machine left the frame
// marked shown while unmapped, and the next open did nothing. A show that
// the toolkit refuses as already done is made again from hidden.
void wxUpdaterDlg::ShowFrame() {
  if (frame_->Show()) return;
  frame_->Hide();
  frame_->Show();
}

// Shown only on request: laying the frame out must not map it.
void wxUpdaterDlg::LayoutFrame() {
  frame_->Layout();
  frame_->Centre(wxBOTH);
}

void wxUpdaterDlg::OnGuiTimer(void* dialog) {
  if (dialog != nullptr) static_cast<wxUpdaterDlg*>(dialog)->ProcessGuiCommand();
}

void wxUpdaterDlg::EndInOrder(int signalNumber) {
  LogToFile("a+", logPath_, "INFO: signal %d, qiv-updater ends: stopping the bridge.", signalNumber);
  if (launcher_) launcher_->StopBridge();
  LogToFile("a+", logPath_, "INFO: qiv-updater ended.");
  // The toolkit's and the bridge's threads may still run: no destructor may
  // run under them.
  EndProcessAfterLeakCheck(0);
}

void wxUpdaterDlg::OnTerminationSignal(void* dialog, int signalNumber) {
  static_cast<wxUpdaterDlg*>(dialog)->EndInOrder(signalNumber);
}
