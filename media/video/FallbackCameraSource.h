#pragma once
// A camera that prefers a device and falls back to a stand-in: each start
// tries the preferred source first; when it cannot start, one log line names
// the device and the reason, and the stand-in starts instead. Whoever started
// it can tell which one runs (StandsIn).

#include <memory>
#include <string>

#include "media/video/CameraFrameSource.h"

class FallbackCameraSource : public CameraFrameSource {
 public:
  FallbackCameraSource(std::unique_ptr<CameraFrameSource> preferred, std::string preferredName,
                       std::unique_ptr<CameraFrameSource> standIn, std::string logPath);
  ~FallbackCameraSource() override;

  bool Start(CameraFrameSink sink, CameraStartFailure* failure) override;
  void Stop() override;
  bool StandsIn() const override { return active_ == standIn_.get(); }

 private:
  std::unique_ptr<CameraFrameSource> preferred_;
  const std::string preferredName_;
  std::unique_ptr<CameraFrameSource> standIn_;
  const std::string logPath_;
  CameraFrameSource* active_ = nullptr;
};
