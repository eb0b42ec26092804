#include "client/ui/wxVistrel.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <new>

#include "client/engine/DataFolder.h"
#include "client/ui/HelpButtonImage.h"
#include "client/ui/RemoteScreen.h"
#include "client/ui/wxCamBox.h"
#include "client/videomaps/VideoMap.h"
#include "common/base/Log.h"
#include "common/gui/OnDemandTimer.h"
#include "media/audio/AudioFileOsxPlayer.h"
#include "media/audio/AudioInOutStreamManager.h"

namespace {

constexpr int kMicSliderId = 3;
constexpr int kHelpButtonId = 2;

}  // namespace

wxVistrel::wxVistrel() = default;

wxVistrel::~wxVistrel() {
  timersStarted_ = false;
  if (videoTimer_ && commandTimer_) {
    videoTimer_->Stop();
    commandTimer_->Stop();
  }
  for (const std::unique_ptr<RemoteScreen>& screen : remoteScreens_) DestroyRemoteScreenWindow(*screen);
  if (player_) player_->Stop();
}

bool wxVistrel::Init(bool embed) {
  embed_ = embed;
  if (!CreateWindows()) {
    LogToFile("a+", MainLogPath(), " wxVistrel::Init() FAILED  \n");
    return false;
  }
  Start(kVersion);
  ShowMainWindow();
  StartTimers();
  return true;
}

bool wxVistrel::CreateWindows() {
  player_.reset(new (std::nothrow) AudioFileOsxPlayer());
  ReleaseEndedSounds();
  ControlDescriptorList controls;
  AddControlDescriptor(controls, kMicSliderId, ControlDescriptor::kSlider, "Mic", 172, 10, "", nullptr,
                       &wxVistrel::OnMicSlider, this);
  AddControlDescriptor(controls, kHelpButtonId, ControlDescriptor::kBitmapButton, "?", 28, 28, "help.xpm",
                       kHelpButtonImage, &wxVistrel::OnAboutButton, this);
  mainWindow_ = new wxCamBox("Your Webcam", wxDefaultPosition, wxSize(200, 184), kCamBoxStyle,
                             &wxVistrel::OnMainWindowClose, this, &controls);
  videoTimer_.reset(new (std::nothrow)
                        OnDemandTimer(&wxVistrel::OnVideoTimer, &wxVistrel::HasQueuedFrames, this, kTimerPeriodMs));
  commandTimer_.reset(new (std::nothrow) OnDemandTimer(&wxVistrel::OnCommandTimer, &wxVistrel::HasRunnableCommand,
                                                       this, kTimerPeriodMs));
  if (embed_) {
    // The files themselves are made by the first picture of their kind.
    localMap_ = std::make_unique<VideoMap>(ResolveDataFile("local.video.map"), "local");
    remoteMap_ = std::make_unique<VideoMap>(ResolveDataFile("remote.video.map"), "remote");
  } else {
    FollowPreviewVisibility();
  }
  return mainWindow_ && videoTimer_ && commandTimer_ && player_;
}

void wxVistrel::ReleaseEndedSounds() {
  if (!player_) return;
  std::weak_ptr<AudioFileOsxPlayer> player = player_;
  player_->SetFinishedNotice([player] {
    if (wxTheApp == nullptr) return;
    wxTheApp->CallAfter([player] {
      if (const std::shared_ptr<AudioFileOsxPlayer> alive = player.lock()) alive->ReleaseFinished();
    });
  });
}

// The embedded mode's preview goes to its map, whose reader we cannot see, so
// only the window's own preview lets the camera pause.
void wxVistrel::FollowPreviewVisibility() {
  if (mainWindow_ == nullptr) return;
  mainWindow_->Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    SetPreviewSeen(!event.IsIconized());
    event.Skip();
  });
}

void wxVistrel::StartTimers() {
  timersStarted_ = true;
  WindowCommandQueued();
  FramesQueued();
}

void wxVistrel::WindowCommandQueued() {
  if (timersStarted_) commandTimer_->Wake();
}

void wxVistrel::FramesQueued() {
  if (timersStarted_) videoTimer_->Wake();
}

void wxVistrel::ShowMainWindow() {
  mainWindow_->Show();
  mainWindow_->Centre(wxBOTH);
  const wxPoint centred = mainWindow_->GetPosition();
  mainWindow_->Move(0, 2 * centred.y - 38);
  if (embed_) mainWindow_->Minimize();
}

void wxVistrel::OnMainWindowClose(void* controller, int32_t /*value*/) {
  if (controller != nullptr) static_cast<wxVistrel*>(controller)->RequestClose();
}

void wxVistrel::OnMicSlider(void* controller, int32_t percent) {
  AudioInOutStreamManager* audio = static_cast<wxVistrel*>(controller)->Audio();
  if (audio != nullptr) audio->SetMicGain(VolumePercentToGain(percent));
}

void wxVistrel::OnAboutButton(void* /*controller*/, int32_t /*value*/) {
  wxMessageBox(kVersion, "About", wxOK | wxICON_INFORMATION);
}
