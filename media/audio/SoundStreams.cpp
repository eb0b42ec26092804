#include "media/audio/SoundStreams.h"

#include "common/base/Log.h"
#include "common/base/ShortLivedWatchDogAgent.h"

namespace {
constexpr int kStreamCloseWatchSeconds = 60;
}

std::mutex& SoundStreamLock() {
  static std::mutex lock;
  return lock;
}

// What the playback buffer holds, on PortAudio's ALSA host: the suggested
// latency plus one 480-frame period, rounded up to what the device accepts.
// PulseAudio's ALSA plugin accepts no fewer than three periods, so there the
// driver keeps 120-180 ms queued. The host's period count
// (PaAlsa_SetNumPeriods) only chooses the period size, and with 480-frame
// buffers that is 480 frames for any count of two or more: setting it does
// not shorten the buffer.
PaError OpenCallStream(bool input, PaDeviceIndex device, PaStreamCallback* callback, void* owner, PaStream** stream) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = 1;
  parameters.sampleFormat = paInt16;
  if (info != nullptr) parameters.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  parameters.hostApiSpecificStreamInfo = nullptr;
  return Pa_OpenStream(stream, input ? &parameters : nullptr, input ? nullptr : &parameters, kStreamSampleRate,
                       kStreamFramesPerBuffer, paClipOff | paDitherOff, callback, owner);
}

void CloseStreamWatched(PaStream*& stream, const char* watchdogName, const std::string& logPath) {
  std::lock_guard<std::mutex> lock(SoundStreamLock());
  if (stream == nullptr) return;
  auto watchdog = ShortLivedWatchDogAgent::Create();
  watchdog->Start(watchdogName, logPath, true, kStreamCloseWatchSeconds);
  Pa_CloseStream(stream);
  stream = nullptr;
  watchdog->Stop();
}

void LogSoundLibraryError(const std::string& logPath, int error, const std::string& lastLine) {
  LogToFile("a+", logPath, "An error occured while using the portaudio stream\n");
  LogToFile("a+", logPath, "Error number: %d\n", error);
  LogToFile("a+", logPath, "%s", lastLine.c_str());
}
