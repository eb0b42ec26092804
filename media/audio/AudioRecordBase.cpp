#include "media/audio/AudioRecordBase.h"

#include "common/base/ThreadName.h"

void* AudioRecordBase::VoiceRecordThreadTask(void* argument) {
  NameThisThread("capture");
  auto* device = static_cast<AudioRecordBase*>(argument);
  while (device->threadRun_.load()) {
    device->DrainRing();
    device->chunkReady_.Wait();
  }
  device->threads_.Ended();  // the last touch of the device
  return nullptr;
}
