#include "media/audio/AudioEchoCancelModule.h"

#include <new>

#include "common/base/Log.h"

namespace {

constexpr uint32_t kSampleRate = 8000;
constexpr int32_t kDeviceFrameSamples = 480;

const char* StatusName(uint8_t status) { return status == AudioEchoCancelModule::kActive ? "ACTIVE" : "DISABLED"; }

}  // namespace

bool AudioEchoCancelModule::Init(const std::string& logPath) {
  Release();
  canceller_.reset(new (std::nothrow) AECanceller(logPath, kSampleRate, kDeviceFrameSamples));
  if (!canceller_) {
    LogToFile("a+", logPath, "ERROR ::AudioEchoCancelModule::Init: No enough memory.  failed.\n");
    return false;
  }
  Status(0, logPath);
  LogToFile("a+", logPath, "AudioEchoCancelModule::Status = %s \n", StatusName(status_.load()));
  return true;
}

void AudioEchoCancelModule::Status(int on, const std::string& logPath) {
  const uint8_t status = on != 0 ? kActive : kDisabled;
  if (status_.exchange(status) != status) {
    LogToFile("a+", logPath, "AudioEchoCancelModule::Status = %s \n", StatusName(status));
  }
}

int AudioEchoCancelModule::Process(const int16_t* nearEnd, int count, int16_t* out) {
  if (!canceller_ || status_.load() != kActive) return 0;
  return canceller_->Process(nearEnd, count, out) ? 1 : 0;
}

int AudioEchoCancelModule::QueueFarEnd(std::unique_ptr<PlayedFrame> frame) {
  if (!canceller_) return -1;
  if (status_.load() != kActive) return 0;
  canceller_->AddFarEnd(std::move(frame));
  return 1;
}

void AudioEchoCancelModule::Reset() {
  if (canceller_) canceller_->ResetCounters();
}

void AudioEchoCancelModule::Release() { canceller_.reset(); }

uint32_t AudioEchoCancelModule::TripLevel() const { return canceller_ ? canceller_->ProgressCounter() : 0; }

uint32_t AudioEchoCancelModule::PlayLevel() const { return canceller_ ? canceller_->FarEndRecordsQueued() : 0; }

uint32_t AudioEchoCancelModule::CancelCount() const { return canceller_ ? canceller_->FramesCancelled() : 0; }
