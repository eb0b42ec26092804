#include "media/audio/SoundStreams.h"

#include <pa_linux_alsa.h>

#include <algorithm>

#include "common/base/Log.h"
#include "common/base/ShortLivedWatchDogAgent.h"
#include "media/audio/CallPlaybackDevice.h"

namespace {
constexpr int kStreamCloseWatchSeconds = 60;

bool IsAlsaDevice(PaDeviceIndex device) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const PaHostApiInfo* host = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  return host != nullptr && host->type == paALSA;
}

// The call's playback device by its ALSA name, with the default's parameters;
// an error when there is none, or it cannot be opened.
PaError OpenCallPlaybackDevice(const PaStreamParameters& defaults, PaStreamCallback* callback, void* owner,
                               PaStream** stream) {
  const char* name = IsAlsaDevice(defaults.device) ? DefineCallPlaybackDevice() : nullptr;
  if (name == nullptr) return paInvalidDevice;
  PaAlsaStreamInfo alsa;
  PaAlsa_InitializeStreamInfo(&alsa);
  alsa.deviceString = name;
  PaStreamParameters parameters = defaults;
  parameters.device = paUseHostApiSpecificDeviceSpecification;
  parameters.hostApiSpecificStreamInfo = &alsa;
  return Pa_OpenStream(stream, nullptr, &parameters, kStreamSampleRate, kPlaybackPeriodFrames,
                       paClipOff | paDitherOff, callback, owner);
}
}  // namespace

std::mutex& SoundStreamLock() {
  static std::mutex lock;
  return lock;
}

// What the playback buffer holds, on PortAudio's ALSA host: the suggested
// latency, at least two periods, rounded up to what the device accepts; the
// library then reports 40 ms. PulseAudio's ALSA plugin accepts no fewer than
// three periods, so the sound server keeps about 60 ms queued (120-180 ms
// with 480-frame periods). A capture buffer's periods are handed on as each
// fills, so its size adds no delay. Playback opens the call's playback device
// (CallPlaybackDevice.h) where there is one, else the default device.
PaError OpenCallStream(bool input, PaDeviceIndex device, PaStreamCallback* callback, void* owner, PaStream** stream) {
  const unsigned long period = input ? kCapturePeriodFrames : kPlaybackPeriodFrames;
  const double twoPeriodsSeconds = 2 * period / kStreamSampleRate;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = 1;
  parameters.sampleFormat = paInt16;
  parameters.suggestedLatency = twoPeriodsSeconds;
  if (info != nullptr) {
    const double lowest = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    parameters.suggestedLatency = std::max(lowest, twoPeriodsSeconds);
  }
  parameters.hostApiSpecificStreamInfo = nullptr;
  if (!input && OpenCallPlaybackDevice(parameters, callback, owner, stream) == paNoError) return paNoError;
  return Pa_OpenStream(stream, input ? &parameters : nullptr, input ? nullptr : &parameters, kStreamSampleRate,
                       period, paClipOff | paDitherOff, callback, owner);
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
