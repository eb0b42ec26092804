#include "AudioInOutStreamManager.h"

#include "Log.h"

void AudioInOutStreamManager::InitAlloc(const std::string& logPath) {
  logPath_ = logPath;
  LogToFile("a+", logPath_, "  AudioInOutStreamManager: no sound path in this build  ");
}
