#include "media/audio/AudioEchoCancelModule.h"

#include "common/base/Log.h"

namespace {
const char* StatusName(uint8_t status) { return status == AudioEchoCancelModule::kActive ? "ACTIVE" : "DISABLED"; }
}  // namespace

bool AudioEchoCancelModule::Init(const std::string& logPath) {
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

int AudioEchoCancelModule::Process(const int16_t* /*nearEnd*/, int /*count*/, int16_t* /*out*/) { return 0; }

int AudioEchoCancelModule::QueueFarEnd(std::unique_ptr<PlayedFrame> /*frame*/) { return -1; }
