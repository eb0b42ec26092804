#include "media/audio/AudioInOutStreamManager.h"

#include "common/base/Log.h"

void AudioInOutStreamManager::InitAlloc(const std::string& logPath) {
  logPath_ = logPath;
  LogToFile("a+", logPath_, "  AudioInOutStreamManager: no sound path in this build  ");
}

float VolumePercentToGain(int percent) {
  if (percent == 0) return 0.01f;
  if (percent == 100) return 2.0f;
  return static_cast<float>(percent) / 100.0f * 1.99f;
}
