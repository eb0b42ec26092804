#include "media/audio/AudioRecordBase.h"

#include <unistd.h>

void* AudioRecordBase::VoiceRecordThreadTask(void* argument) {
  constexpr useconds_t kPassPeriodMicroseconds = 30000;
  auto* device = static_cast<AudioRecordBase*>(argument);
  while (device->threadRun_.load()) {
    device->DrainRing();
    usleep(kPassPeriodMicroseconds);
  }
  device->threads_.Ended();  // the last touch of the device
  return nullptr;
}
