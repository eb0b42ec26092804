#include "wxVistrel.h"

#include <new>

#include "AudioFileOsxPlayer.h"
#include "Log.h"
#include "OrvikTimer.h"
#include "wxCamBox.h"

wxVistrel::wxVistrel() = default;

wxVistrel::~wxVistrel() {
  if (videoTimer_ && commandTimer_) {
    videoTimer_->Stop();
    commandTimer_->Stop();
  }
  if (player_) player_->Stop();
}

bool wxVistrel::Init(bool embed) {
  embed_ = embed;
  player_.reset(new (std::nothrow) AudioFileOsxPlayer());
  mainWindow_ = new wxCamBox("Your Webcam", wxDefaultPosition, wxSize(200, 184),
                             wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP | wxFULL_REPAINT_ON_RESIZE,
                             &wxVistrel::OnMainWindowClose, this);
  videoTimer_.reset(new (std::nothrow) OrvikTimer(&wxVistrel::OnVideoTimer, this));
  commandTimer_.reset(new (std::nothrow) OrvikTimer(&wxVistrel::OnCommandTimer, this));
  pictureBuffer_.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]);

  if (!pictureBuffer_ || !mainWindow_ || !videoTimer_ || !player_) {
    LogToFile("a+", MainLogPath(), " wxVistrel::Init() FAILED  \n");
    return false;
  }
  Start(kVersion);
  ShowMainWindow();
  videoTimer_->Start(60);
  commandTimer_->Start(60);
  return true;
}

void wxVistrel::ShowMainWindow() { mainWindow_->Show(); }

void wxVistrel::OnMainWindowClose(void* controller) {
  if (controller != nullptr) static_cast<wxVistrel*>(controller)->RequestClose();
}

// Frame drawing and window commands arrive with the GUI command queue.
void wxVistrel::OnVideoTimer(void* /*controller*/) {}
void wxVistrel::OnCommandTimer(void* /*controller*/) {}
