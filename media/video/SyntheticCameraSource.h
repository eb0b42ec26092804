#pragma once
// A camera without a device: the moving test pattern (TestPattern.h) at 30
// frames a second, from a thread of its own; with `noisy`, under camera-like
// noise (PictureNoise.h), so that the encoder works as hard as on a camera's
// pictures.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "media/video/CameraFramePool.h"
#include "media/video/CameraFrameSource.h"
#include "media/video/PictureNoise.h"
#include "media/video/TestPattern.h"

class SyntheticCameraSource : public CameraFrameSource {
 public:
  static constexpr int kFramesPerSecond = kTestPatternFramesPerSecond;

  explicit SyntheticCameraSource(bool noisy);
  ~SyntheticCameraSource() override;
  SyntheticCameraSource(const SyntheticCameraSource&) = delete;
  SyntheticCameraSource& operator=(const SyntheticCameraSource&) = delete;

  bool Start(CameraFrameSink sink, CameraStartFailure* failure) override;
  void Stop() override;

 private:
  void Run();
  // Frame `n` of the pattern, drawn into a frame of the pool.
  SharedCameraFrame Draw(uint64_t n);

  CameraFrameSink sink_;  // written before the thread starts
  CameraFramePool pool_;
  std::optional<PictureNoise> noise_;  // capture thread
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
