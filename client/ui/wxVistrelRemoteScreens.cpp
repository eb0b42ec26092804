// The remote screens on the main thread: the video timer opens a screen with
// its window on a stream's open event (or first picture), feeds it pictures
// and session texts, ticks it, and closes it on the stream's close event.
//
// The remote frame list's entries own what they carry: a picture's I420
// planes, and in an open event the PlayerRecord (made with new) that the
// context points at.

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "client/ui/RemoteScreen.h"
#include "client/ui/wxCamBox.h"
#include "client/ui/wxCamPanel.h"
#include "client/ui/wxVistrel.h"
#include "client/videomaps/VideoMap.h"
#include "common/base/Log.h"
#include "resources/stop.xpm"

namespace {

constexpr int kVolumeSliderId = 3;
constexpr int kCountdownTextId = 4;
constexpr int kCloseButtonId = 5;
// Barge-in modes in which a text reaches the remote picture's renderer.
constexpr uint16_t kBargeinForThisSide = 1;
constexpr uint16_t kBargeinForOtherSide = 2;
constexpr uint8_t kRendererTextCode = 1;
// A close event with this code comes from the sender's hang-up.
constexpr uint8_t kSenderHungUpCode = 139;

std::string Dump(const job_unit_context& entry) {
  std::string text;
  DumpJobDataContext(entry, text);
  return text;
}

}  // namespace

void wxVistrel::DrawRemoteFrames() {
  for (ImageUnit& entry : RemoteFrames().TakeAll()) {
    std::unique_ptr<PlayerRecord> record(static_cast<PlayerRecord*>(entry.context));
    entry.context = nullptr;
    const I420Picture picture =
        I420Picture::Adopt(std::exchange(entry.data_buffer, nullptr), entry.length, entry.width, entry.height);
    if (entry.abort)
      CloseRemoteScreens(entry.Sender_ID, entry.message_code == kSenderHungUpCode);
    else
      ShowOnRemoteScreen(entry, std::move(record), picture.View());
  }
}

void wxVistrel::ShowOnRemoteScreen(const ImageUnit& entry, std::unique_ptr<PlayerRecord> record,
                                   const I420View& picture) {
  RemoteScreen* screen = GetRemoteScreen(entry.Sender_ID, std::move(record));
  if (screen == nullptr) {
    LogToFile("a+", MainLogPath(), "ERR... NOT FOUND [vScreen] ->  strlog:%s ", Dump(entry).c_str());
    return;
  }
  wxCamBox* window = screen->Window();
  if (!picture.Empty()) {
    if (embed_) {
      PushRemotePictureToMap(picture);
      if (!window->IsIconized()) window->Minimize();
    } else {
      PushVideoFrame(window, picture);
    }
    if (Session() != nullptr) Session()->statistics[SessionRecord::VideoRemoteConsumCounter] += 1;
  }
  if (!entry.message_text.empty()) DeliverRemoteText(*screen, entry);
  if (!embed_ && screen->OnTick()) {
    window->SetStatusText(wxString::FromUTF8(screen->CountdownText()));
    if (window->IsIdle(true)) mainWindow_->Raise();
  }
}

void wxVistrel::DeliverRemoteText(RemoteScreen& screen, const ImageUnit& entry) {
  if (!embed_) {
    screen.SetSessionInfo(entry.message_text);
    return;
  }
  const uint16_t bargein = BargeinMode();
  if ((bargein == kBargeinForThisSide || bargein == kBargeinForOtherSide) &&
      entry.message_code == kRendererTextCode && remoteMap_) {
    const int displayTime = static_cast<int>(std::min<uint32_t>(entry.group_timestamp, INT_MAX));
    remoteMap_->PushStringToFrontMap(entry.message_text, displayTime, Time(), MainLogPath());
    return;
  }
  LogToFile("a+", MainLogPath(), "ERR... TEXT NOT DELIVERED [vScreen] ->  strlog:%s ", Dump(entry).c_str());
}

RemoteScreen* wxVistrel::GetRemoteScreen(uint32_t senderId, std::unique_ptr<PlayerRecord> record) {
  for (const std::unique_ptr<RemoteScreen>& screen : remoteScreens_)
    if (screen->RemoteUserId() == senderId && screen->Window() != nullptr) return screen.get();
  if (!record) return nullptr;

  std::unique_ptr<RemoteScreen> screen(new (std::nothrow) RemoteScreen(SharedTime()));
  if (!screen) {
    LogToFile("a+", MainLogPath(), " [ERROR] ALLOC (RemoteScreen) failed  !!!!!!!! \n");
    return nullptr;
  }
  screen->Setup(MainLogPath(), record->receiverId, record->senderId, record->sessionId, record->port,
                record->screenNumber, record->label, record->optionsCode, record->spareValue);
  screen->KeepPlayerRecord(std::move(record));

  ControlDescriptorList controls;
  AddControlDescriptor(controls, kVolumeSliderId, ControlDescriptor::kSlider, "Vol", 110, 28, "", nullptr,
                       &wxVistrel::OnVolumeSlider, this);
  AddControlDescriptor(controls, kCountdownTextId, ControlDescriptor::kStaticText, "00:00:00", 80, 28, "", nullptr,
                       nullptr, nullptr);
  AddControlDescriptor(controls, kCloseButtonId, ControlDescriptor::kBitmapButton, "Close", 28, 28, "stop.xpm",
                       stop_xpm, &RemoteScreen::OnCloseButton, screen.get());
  auto* window = new (std::nothrow) wxCamBox("Remote", wxDefaultPosition, wxSize(352, 288), kCamBoxStyle,
                                             &RemoteScreen::OnCloseButton, screen.get(), &controls, SharedTime());
  if (window == nullptr) {
    LogToFile("a+", MainLogPath(), " [ERROR] ALLOC (CamBox) failed  !!!!!!!! \n");
    screen->Close();
    return nullptr;
  }
  screen->SetWindow(window);
  if (embed_) {
    window->Minimize();
  } else {
    FollowRemoteScreenVisibility(window, senderId);
    window->Show();
    window->Raise();
    if (screen->MaximizeFlag()) {
      window->Maximize();
      window->RefreshIfVisible();
    }
  }
  remoteScreens_.push_back(std::move(screen));
  return remoteScreens_.back().get();
}

// The embedded mode's screens stay minimised while their pictures go to the
// renderer's map: only a window's own pictures can be held back.
void wxVistrel::FollowRemoteScreenVisibility(wxCamBox* window, uint32_t senderId) {
  window->Bind(wxEVT_ICONIZE, [this, senderId](wxIconizeEvent& event) {
    HiddenRemoteScreens().SetHidden(senderId, event.IsIconized());
    event.Skip();
  });
}

void wxVistrel::CloseRemoteScreens(uint32_t senderId, bool asCloseBox) {
  HiddenRemoteScreens().SetHidden(senderId, false);
  for (auto it = remoteScreens_.begin(); it != remoteScreens_.end();) {
    if ((*it)->RemoteUserId() != senderId) {
      ++it;
      continue;
    }
    // After the sender's hang-up the window closes as its close box would,
    // so that this side ends the call too. A screen whose call is over or
    // replaced closes without a word: its close handler would end whatever
    // call runs now.
    wxCamBox* window = (*it)->Window();
    if (window != nullptr && window->IsOpen()) {
      if (!asCloseBox) window->ForgetCallbacks();
      window->Close(false);
    }
    DestroyRemoteScreenWindow(**it);
    (*it)->Close();
    it = remoteScreens_.erase(it);
  }
}

void wxVistrel::DestroyRemoteScreenWindow(RemoteScreen& screen) {
  wxCamBox* window = screen.Window();
  if (window == nullptr) return;
  // The toolkit deletes the window later: it must not report to the screen.
  window->ForgetCallbacks();
  window->Destroy();
  screen.SetWindow(nullptr);
}

void wxVistrel::OnVolumeSlider(void* controller, int32_t percent) {
  static_cast<wxVistrel*>(controller)->SetSpeakerVolume(percent);
}
