#pragma once
// A V4L2 camera: asks for 640 x 480 YUYV, else motion-JPEG, streams through
// memory-mapped driver buffers on a capture thread of its own and converts
// each frame (CameraFrameConverter.h). The device opens at a start and
// closes at a stop.
//
// Log lines go to the log file given at construction. A start that fails
// leaves the device closed. The device is reached through `calls`, the
// system's own unless a test scripts a camera.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/video/CameraFrameConverter.h"
#include "media/video/CameraFrameSource.h"
#include "media/video/VideoDeviceCalls.h"

class V4L2CameraSource : public CameraFrameSource {
 public:
  static constexpr unsigned kBufferCount = 4;

  V4L2CameraSource(std::string devicePath, std::string logPath,
                   std::shared_ptr<VideoDeviceCalls> calls = SystemVideoDeviceCalls());
  ~V4L2CameraSource() override;
  V4L2CameraSource(const V4L2CameraSource&) = delete;
  V4L2CameraSource& operator=(const V4L2CameraSource&) = delete;

  bool Start(CameraFrameSink sink, CameraStartFailure* failure) override;
  void Stop() override;

 private:
  struct MappedBuffer {
    void* start;
    size_t length;
  };

  bool OpenDevice(CameraStartFailure* failure);
  bool CheckCapabilities(CameraStartFailure* failure);
  bool SetFormat(CameraStartFailure* failure);
  bool MapBuffers(CameraStartFailure* failure);
  bool StreamOn(CameraStartFailure* failure);
  bool Fail(const char* what, const char* alertText, CameraStartFailure* failure);
  void CaptureLoop();
  bool DeliverNextFrame(short pollEvents);
  // Stream off, buffers unmapped and released, device closed.
  void CloseDevice();

  const std::string devicePath_;
  const std::string logPath_;
  const std::shared_ptr<VideoDeviceCalls> calls_;
  int fd_ = -1;
  bool streaming_ = false;
  CameraFormat format_;
  std::vector<MappedBuffer> buffers_;
  CameraFrameConverter converter_;  // capture thread only
  CameraFramePool pool_;
  CameraFrameSink sink_;            // written before the thread starts
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
