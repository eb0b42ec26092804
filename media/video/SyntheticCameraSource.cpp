#include "media/video/SyntheticCameraSource.h"

#include <chrono>
#include <system_error>

#include "common/base/ThreadName.h"
#include "media/video/TestPattern.h"

namespace {

constexpr uint64_t kNoiseSeed = 1;

}  // namespace

SyntheticCameraSource::SyntheticCameraSource(bool noisy) {
  if (noisy) noise_.emplace(kNoiseSeed);
}

SyntheticCameraSource::~SyntheticCameraSource() { Stop(); }

bool SyntheticCameraSource::Start(CameraFrameSink sink, CameraStartFailure* failure) {
  Stop();
  sink_ = std::move(sink);
  stopping_ = false;
  try {
    thread_ = std::thread(&SyntheticCameraSource::Run, this);
  } catch (const std::system_error& error) {
    failure->text = std::string("The test pattern's capture thread could not start: ") + error.what();
    failure->alert = true;
    return false;
  }
  return true;
}

void SyntheticCameraSource::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void SyntheticCameraSource::Run() {
  NameThisThread("cam-frames");
  using Clock = std::chrono::steady_clock;
  constexpr auto kPeriod = std::chrono::microseconds(1000000 / kFramesPerSecond);
  Clock::time_point due = Clock::now();
  for (uint64_t n = 0; !stopping_; ++n) {
    if (SharedCameraFrame frame = Draw(n)) sink_(std::move(frame));
    due += kPeriod;
    // A thread that fell behind (a slow sink, a loaded machine) goes on at the
    // normal pace rather than catching up with a burst.
    const Clock::time_point now = Clock::now();
    if (due < now) due = now;
    std::this_thread::sleep_until(due);
  }
}

SharedCameraFrame SyntheticCameraSource::Draw(uint64_t n) {
  std::shared_ptr<CameraFrame> frame = pool_.Acquire(kTestPatternWidth, kTestPatternHeight);
  if (!frame) return nullptr;
  // A frame back from its holders still shows an earlier picture: only the
  // block moves. Noise covers every pixel, so a noisy picture is drawn anew.
  if (frame->number == CameraFrame::kUnnumbered || noise_)
    DrawTestPatternFrame(n, frame->pixels.data());
  else
    MoveTestPatternBlock(frame->number, n, frame->pixels.data());
  if (noise_) noise_->AddTo(frame->pixels.data(), frame->pixels.size());
  frame->number = n;
  frame->captureMs = CaptureClockMs();
  return frame;
}
