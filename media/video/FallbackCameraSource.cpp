#include "media/video/FallbackCameraSource.h"

#include "common/base/Log.h"

FallbackCameraSource::FallbackCameraSource(std::unique_ptr<CameraFrameSource> preferred, std::string preferredName,
                                           std::unique_ptr<CameraFrameSource> standIn, std::string logPath)
    : preferred_(std::move(preferred)),
      preferredName_(std::move(preferredName)),
      standIn_(std::move(standIn)),
      logPath_(std::move(logPath)) {}

FallbackCameraSource::~FallbackCameraSource() { Stop(); }

bool FallbackCameraSource::Start(CameraFrameSink sink, CameraStartFailure* failure) {
  Stop();
  CameraStartFailure preferredFailure;
  if (preferred_->Start(sink, &preferredFailure)) {
    active_ = preferred_.get();
    return true;
  }
  LogToFile("a+", logPath_, "Camera %s not used (%s): the test pattern stands in", preferredName_.c_str(),
            preferredFailure.text.c_str());
  if (!standIn_->Start(std::move(sink), failure)) return false;
  active_ = standIn_.get();
  return true;
}

void FallbackCameraSource::Stop() {
  if (active_ != nullptr) active_->Stop();
  active_ = nullptr;
}
