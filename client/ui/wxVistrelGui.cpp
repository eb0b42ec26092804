// The main thread's side of the window commands and of the frame lists.

#include "client/ui/RemoteScreen.h"
#include "client/ui/wxCamBox.h"
#include "client/ui/wxCamPanel.h"
#include "client/ui/wxVistrel.h"
#include "common/base/Log.h"
#include "common/gui/MsgBox.h"
#include "media/audio/AudioFileOsxPlayer.h"
#include "media/video/RGB24Image.h"

void wxVistrel::PostGuiCommand(uint8_t code) {
  job_unit_context command;
  command.message_code = code;
  GuiJobs().PostWithoutAnswer(command);
  WindowCommandQueued();
}

void wxVistrel::OnCommandTimer(void* controller) {
  if (HasRunnableCommand(controller)) static_cast<wxVistrel*>(controller)->ProcessGuiCommand();
}

// Commands for a closed main window stay queued and run never.
bool wxVistrel::HasRunnableCommand(void* controller) {
  auto* self = static_cast<wxVistrel*>(controller);
  return self->mainWindow_ != nullptr && self->mainWindow_->IsOpen() && self->GuiJobs().Size() > 0;
}

void wxVistrel::ProcessGuiCommand() {
  std::optional<GuiJob> job = GuiJobs().TakeFirst();
  if (!job) return;
  const job_unit_context& command = job->command;
  int answer = GuiAnswer::kNone;
  switch (command.message_code) {
    case kGuiMinimise:
      mainWindow_->Minimize();
      break;
    case kGuiRestore:
      if (embed_)
        mainWindow_->Minimize();
      else
        mainWindow_->Restore();
      break;
    case kGuiErrorBox:
      ShowMessageBox(command, "Application Error", wxOK | wxICON_ERROR);
      answer = GuiAnswer::kYes;
      break;
    case kGuiWarningBox:
      ShowMessageBox(command, "Application Warning", wxOK | wxICON_WARNING);
      answer = GuiAnswer::kYes;
      break;
    case kGuiQuestion:
      player_->Play(RingFilePath(), MainLogPath());
      answer = ShowMessageBox(command, "Question", wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT) == wxID_OK
                   ? GuiAnswer::kYes
                   : GuiAnswer::kNo;
      break;
    case kGuiPlaySound:
      player_->Play(command.message_text, MainLogPath());
      break;
    default:  // includes the reports of failed replies, which show nothing
      break;
  }
  if (answer != GuiAnswer::kNone && job->answer) job->answer->Set(answer);
}

int wxVistrel::ShowMessageBox(const job_unit_context& command, const wxString& title, long style) {
  // The countdown is the job's timeout.
  auto* box = new MsgBox(true, static_cast<int>(command.length), nullptr, wxString::FromUTF8(command.message_text),
                         title, style);
  const int result = box->ShowModal();
  box->StopCountdown();
  box->Destroy();
  return result;
}

bool wxVistrel::showMessage(const std::string& text, int timeoutMs, uint8_t flag, bool question,
                            const job_unit_context* job) {
  if (job == nullptr || !IsRemoteVideoMapOpen()) return OrvikCommon::showMessage(text, timeoutMs, flag, question, job);
  // Embedded mode: the text goes to the renderer of the remote pictures.
  LogToFile("a+", MainLogPath(), "WX::showMessage [START]   Sender_ID=%u  timeout=%d  msg=%s . ", job->Sender_ID,
            timeoutMs, text.c_str());
  ImageUnit entry;
  entry.CopyHeader(job);
  entry.group_timestamp = static_cast<uint32_t>(timeoutMs);
  entry.message_text = text;
  entry.created = Time().Now();
  RemoteFrames().Push(entry);
  FramesQueued();
  if (timeoutMs > 0) Time().Pause(std::chrono::milliseconds(timeoutMs));
  LogToFile("a+", MainLogPath(), "WX::showMessage [END] timeout=%d  msg=%s . ", timeoutMs, text.c_str());
  return true;
}

bool wxVistrel::PlayRingSound(const std::string& path) {
  QueueGuiJob(kGuiPlaySound, 0, path, 1000, 1);
  return true;
}

void wxVistrel::OnVideoTimer(void* controller) {
  auto* self = static_cast<wxVistrel*>(controller);
  self->DrawLocalFrames();
  self->DrawRemoteFrames();
}

bool wxVistrel::HasQueuedFrames(void* controller) {
  auto* self = static_cast<wxVistrel*>(controller);
  return self->LocalFrames().HasWaiting() || !self->RemoteFrames().Empty();
}

// The camera gives two frames a tick; only the one shown is scaled, in the
// same pass that makes the window's picture.
void wxVistrel::DrawLocalFrames() {
  const SharedCameraFrame frame = LocalFrames().Take();
  if (!frame) return;
  if (embed_)
    PushLocalFrameToMap(*frame);
  else
    ShowInWindow(mainWindow_, frame->pixels.data(), frame->width, frame->height, LocalPreview::kWidth,
                 LocalPreview::kHeight);
}

void wxVistrel::PushLocalFrameToMap(const CameraFrame& frame) {
  constexpr int kWidth = LocalPreview::kEmbeddedWidth;
  constexpr int kHeight = LocalPreview::kEmbeddedHeight;
  embeddedPreview_.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  if (!ScaleRGB24(frame.pixels.data(), frame.width, frame.height, embeddedPreview_.data(), kWidth, kHeight)) return;
  ImageUnit picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.data_buffer = embeddedPreview_.data();  // lent: the map copies it
  PushVideoFrameToMap(picture, false);
}

void wxVistrel::PushVideoFrame(wxCamBox* window, const I420View& picture) {
  if (window == nullptr || picture.Empty()) return;
  uint16_t fittedWidth = 0;
  uint16_t fittedHeight = 0;
  RemoteScreen::ChooseWindowSize(window->IsMaximized(), window->VideoPanel()->GetClientHeight(), picture.width,
                                 picture.height, fittedWidth, fittedHeight);
  ShowInWindow(window, picture, fittedWidth, fittedHeight);
}

void wxVistrel::ShowInWindow(wxCamBox* window, const uint8_t* bgr, int sw, int sh, int width, int height) {
  if (bgr == nullptr || sw <= 0 || sh <= 0) return;
  wxCamPanel* panel = PanelToShowIn(window, width, height);
  if (panel != nullptr && panel->ShowPicture(bgr, sw, sh, width, height)) panel->RefreshPane();
}

void wxVistrel::ShowInWindow(wxCamBox* window, const I420View& picture, int width, int height) {
  if (picture.Empty()) return;
  wxCamPanel* panel = PanelToShowIn(window, width, height);
  if (panel != nullptr && panel->ShowPicture(picture, width, height)) panel->RefreshPane();
}

wxCamPanel* wxVistrel::PanelToShowIn(wxCamBox* window, int width, int height) const {
  if (window == nullptr) return nullptr;
  if (width == 0 || height == 0) return nullptr;  // nothing fits the window
  if (static_cast<size_t>(width) * static_cast<size_t>(height) * 3 > kFrameBufferBytes) return nullptr;
  // Scaling and painting into a minimised window cost as much as into a
  // shown one; its next picture after the restore comes within a tick.
  if (!window->ShowsPictures()) return nullptr;
  return window->VideoPanel();
}
