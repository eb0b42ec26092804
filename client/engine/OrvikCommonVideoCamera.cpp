// The camera thread with its commands, and what the capture thread does with
// each frame: the encoder opening and the hand-over of the frame, which the
// camera lends, to the encoder queue and the local preview.

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "media/video/MACVideoSourceManager.h"
#include "media/video/VideoCodecHolder.h"

namespace {

constexpr int kCameraStart = 1;
constexpr int kCameraStop = 2;
constexpr char kCameraStartFailedText[] = "Failed to start video device";
constexpr char kCameraStandsInText[] =
    "The camera could not be opened again: the other party sees a test pattern in its place.";
// User types above this one start with the main window minimised.
constexpr uint32_t kHighestRestoredUserType = 2;

// The encoder's bit rate for the user's options code.
int BitRateForOptionsCode(uint32_t optionsCode) {
  if (optionsCode <= 20) return 450000;
  if (optionsCode <= 40) return 150000;
  return 800000;
}

const char* ResumeLogLine(CameraUse::Capture capture) {
  switch (capture) {
    case CameraUse::Capture::kCamera:
      return "Camera capture resumed";
    case CameraUse::Capture::kStandIn:
      return "Camera capture resumed with the test pattern in the camera's place";
    case CameraUse::Capture::kNothing:
      break;
  }
  return "Camera capture not resumed: tried again when a call starts or the window is restored";
}

}  // namespace

void OrvikCommon::PostCameraCommand(int kind, const std::string& text) {
  job_unit_context command;
  command.message_code = static_cast<uint8_t>(kind);
  command.message_text = text;
  cameraCommands_.Push(command);
}

void OrvikCommon::CameraController() {
  if (!cameraSource_ || !cameraSource_->Init(MainLogPath())) {
    ShowErrorMessage("camDeviceAgent->Init Failed !!!!.");
    EndProcess(-1);
  }
  cameraSource_->SetAlertHook(&OrvikCommon::ShowCameraAlert, this);
  LogToFile("a+", mainLogPath_, " CameraController ::next:: Main Message Loop ");
  while (!stopping_) {
    for (const job_unit_context& command : cameraCommands_.TakeAll()) RunCameraCommand(command);
    FollowCameraUse();
    cameraWork_.WaitFor(WakeSignal::kNoDeadline);
  }
  cameraSource_->Release();
}

void OrvikCommon::RunCameraCommand(const job_unit_context& command) {
  const int kind = command.message_code;
  const int result = cameraSource_->Control(kind, command.message_text.c_str(), 0, 0,
                                            &OrvikCommon::OnCameraFrameCallback, this);
  if (kind == kCameraStart) {
    cameraUse_.Started(CaptureAfterStart(result));
    if (result < 0) ShowErrorMessage(kCameraStartFailedText);
    ApplyUserOptionsCode(session_->optionsCode);
    if (session_->userType > kHighestRestoredUserType) {
      LogToFile("a+", mainLogPath_, "[START] CameraController ::next::SW_MINIMIZE");
      PostGuiCommand(kGuiMinimise);
    } else {
      LogToFile("a+", mainLogPath_, "[START] CameraController ::next::SW_RESTORE");
      PostGuiCommand(kGuiRestore);
    }
  } else if (kind == kCameraStop) {
    cameraUse_.Stopped();
    LogToFile("a+", mainLogPath_, " CameraController ::next::CleanLocalScreen ");
    CleanLocalScreen();
    LogToFile("a+", mainLogPath_, "[STOP] CameraController ::next::SW_MINIMIZE");
    if (!OnHoldMessage()) PostGuiCommand(kGuiMinimise);
  }
}

void OrvikCommon::SetPreviewSeen(bool seen) {
  cameraUse_.SetPreviewSeen(seen);
  cameraWork_.Notify();
}

void OrvikCommon::FollowCameraUse() {
  switch (cameraUse_.Follow(session_->sendVideo != 0)) {
    case CameraUse::Change::kPause:
      cameraSource_->Control(kCameraStop, "", 0, 0, &OrvikCommon::OnCameraFrameCallback, this);
      LogToFile("a+", mainLogPath_, "Camera capture paused: the preview is not seen and no call sends video");
      break;
    case CameraUse::Change::kResume:
      ResumeCamera();
      break;
    case CameraUse::Change::kNone:
      break;
  }
}

// A resume runs when a call starts or the window is restored: its failure is
// told once, without holding the camera thread, and not by the source's own
// alert for every try.
void OrvikCommon::ResumeCamera() {
  resumingCamera_ = true;
  const int result = cameraSource_->Control(kCameraStart, "", 0, 0, &OrvikCommon::OnCameraFrameCallback, this);
  resumingCamera_ = false;
  const CameraUse::Capture capture = CaptureAfterStart(result);
  LogToFile("a+", mainLogPath_, "%s", ResumeLogLine(capture));
  if (!cameraUse_.Resumed(capture)) return;
  const char* text = capture == CameraUse::Capture::kStandIn ? kCameraStandsInText : kCameraStartFailedText;
  QueueGuiJob(kGuiErrorBox, 0, text, kErrorMessageTimeoutMs, 0);
}

CameraUse::Capture OrvikCommon::CaptureAfterStart(int result) const {
  if (result < 0) return CameraUse::Capture::kNothing;
  return cameraSource_->CapturesStandIn() ? CameraUse::Capture::kStandIn : CameraUse::Capture::kCamera;
}

void OrvikCommon::ShowCameraAlert(const std::string& text, void* controller) {
  auto* self = static_cast<OrvikCommon*>(controller);
  if (!self->resumingCamera_) self->ShowErrorMessage(text);
}

int OrvikCommon::OnCameraFrameCallback(int /*status*/, const CameraFrameInfo* info, const uint8_t* pixels,
                                       void* owner) {
  static_cast<OrvikCommon*>(owner)->OnCameraFrame(info, pixels);
  return 0;
}

void OrvikCommon::OnCameraFrame(const CameraFrameInfo* info, const uint8_t* pixels) {
  if (info == nullptr || pixels == nullptr || !info->frame) {
    ShowErrorMessage("Application Failure: You need to Restart! ");
    EndProcess(1);
  }
  const int width = info->width;
  const int height = info->height;
  const bool supported = VideoCodecHolder::IsSupportedSize(width, height);
  OpenEncoderFor(width, height);
  DeliverFrameToEncoder(supported ? info->frame : nullptr);
  PushLocalVideoFrame(info->frame);
}

// The first frame always tries (and logs) an opening, whatever its size.
// Later frames of a supported size other than the one last tried open the
// encoder, so that an unsupported first size or a camera that changes its
// size does not leave the call without video, and with it without audio,
// which travels only in a bundle with a frame. A size the codec itself
// refused is not tried again frame after frame. The bit rate stays the first
// one.
void OrvikCommon::OpenEncoderFor(int width, int height) {
  const bool supported = VideoCodecHolder::IsSupportedSize(width, height);
  std::lock_guard<std::mutex> lock(encoderLock_);
  const bool firstFrame = !firstCameraFrameSeen_;
  if (firstFrame) {
    firstCameraFrameSeen_ = true;
    encoderBitRate_ = BitRateForOptionsCode(session_->optionsCode);
  }
  // The holder keeps the last size it tried to open; an unsupported size is
  // never stored there.
  const bool newSize = codecHolder_->Width() != width || codecHolder_->Height() != height;
  if (!firstFrame && !(supported && newSize)) return;
  const int result = codecHolder_->OpenEncoder(width, height, encoderBitRate_);
  LogToFile("a+", mainLogPath_, "\n -------------- VideoCodecHandler->InitEncoder = %d ------------ \n", result);
}

void OrvikCommon::PushLocalVideoFrame(SharedCameraFrame frame) {
  // A minimised window would drop the frame, after the main thread was woken
  // for it. The embedded mode's map is read by a renderer that we cannot see.
  if (!embed_ && !cameraUse_.PreviewSeen()) return;
  localPreview_.Put(std::move(frame), embed_ ? LocalPreview::Waiting::kFirst : LocalPreview::Waiting::kNewest);
  FramesQueued();
}
