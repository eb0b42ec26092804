#include "media/video/MACVideoSourceManager.h"

#include <utility>

#include "common/base/Log.h"
#include "common/base/Settings.h"
#include "media/video/CameraSourceChoice.h"

MACVideoSourceManager::MACVideoSourceManager() = default;

MACVideoSourceManager::MACVideoSourceManager(std::unique_ptr<CameraFrameSource> source)
    : source_(std::move(source)), sourceGiven_(source_ != nullptr) {}

MACVideoSourceManager::~MACVideoSourceManager() { Stop(); }

bool MACVideoSourceManager::Init(const std::string& logPath) {
  Stop();
  logPath_ = logPath;
  if (!sourceGiven_) source_ = MakeCameraSource(settings::CameraSource(), settings::SyntheticCameraNoise(), logPath);
  return true;
}

int MACVideoSourceManager::Control(int command, const char* /*deviceName*/, int /*quality*/, int /*flag*/,
                                   CameraFrameCallback callback, void* userData) {
  if (command == kStartCommand) return Start(callback, userData);
  if (command == kStopCommand) Stop();
  return 0;
}

void MACVideoSourceManager::Release() { Stop(); }

void MACVideoSourceManager::SetAlertHook(CameraAlertHook hook, void* context) {
  alertHook_ = hook;
  alertContext_ = context;
}

int MACVideoSourceManager::OnFrame(SharedCameraFrame frame, MACVideoSourceManager* manager) {
  if (!frame) return 0;
  CameraFrameInfo& info = manager->frameInfo_;
  info.size = static_cast<int64_t>(frame->width) * frame->height * 3;
  info.width = frame->width;
  info.height = frame->height;
  info.frame = std::move(frame);
  if (manager->callback_ != nullptr && manager->userData_ != nullptr)
    manager->callback_(0, &info, info.frame->pixels.data(), manager->userData_);
  // The frame goes back to its source once the callback's holders let it go.
  info.frame.reset();
  return 0;
}

int MACVideoSourceManager::Start(CameraFrameCallback callback, void* userData) {
  // The capture thread reads the callback: it ends before they change.
  Stop();
  callback_ = callback;
  userData_ = userData;
  if (source_ == nullptr) return -1;
  CameraStartFailure failure;
  const auto sink = [this](SharedCameraFrame frame) { OnFrame(std::move(frame), this); };
  if (source_->Start(sink, &failure)) return 0;
  LogToFile("a+", logPath_, "Camera start failed: %s", failure.text.c_str());
  if (failure.alert && alertHook_ != nullptr) alertHook_(failure.text, alertContext_);
  return -1;
}

void MACVideoSourceManager::Stop() {
  if (source_ != nullptr) source_->Stop();
}
