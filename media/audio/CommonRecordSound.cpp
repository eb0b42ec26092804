#include "media/audio/CommonRecordSound.h"

#include <unistd.h>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/ThreadName.h"
#include "media/audio/SoundStreams.h"

namespace {

// The one capture stream of the process; changed only under SoundStreamLock.
PaStream* gCaptureStream = nullptr;

int InputTrampoline(const void* input, void* /*output*/, unsigned long frames,
                    const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags /*flags*/, void* device) {
  NameThisThreadOnce("snd-capture");
  return CommonRecordSound::OnInput(input, frames, device);
}

}  // namespace

CommonRecordSound::~CommonRecordSound() { Stop(); }

void CommonRecordSound::AllocateRing() { ring_.Init(kRingSamples, sizeof(int16_t), "CommonRecordSound"); }

bool CommonRecordSound::Init(std::shared_ptr<const LogPathHolder> logPath, int /*sampleRate*/, int bitsPerSample) {
  logPath_ = std::move(logPath);
  bytesPerSample_ = bitsPerSample / 8;
  AllocateRing();
  pthread_t thread;
  threads_.Starting();
  if (!StartDetachedThread(&thread, "Start.VoiceRecordThreadTask", &AudioRecordBase::VoiceRecordThreadTask, this)) {
    ReportSystemError(" Start.VoiceRecordThreadTask failed .Application will exit.", "", "", nullptr);
    EndProcess(-1);
  }
  return true;
}

bool CommonRecordSound::StartRecord(CaptureCallback callback, void* userData) {
  if (recording_.load()) return true;
  callback_ = callback;
  userData_ = userData;
  taskCounter_.store(0);
  driverCalls_.store(0);
  ring_.Flush();  // no stream runs: the producer is idle
  const std::string logPath = LogPath();
  {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    LogToFile("a+", logPath, "CommonRecordSound::StartRecord --> Pa_GetDefaultInputDevice ");
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    if (device == paNoDevice) {
      LogToFile("a+", logPath, "Error: No default input device.\n");
    } else {
      LogToFile("a+", logPath, "CommonRecordSound::StartRecord --> Pa_GetDeviceInfo");
      LogToFile("a+", logPath, "CommonRecordSound::StartRecord --> Pa_OpenStream ");
      PaError error = OpenCallStream(true, device, &InputTrampoline, this, &gCaptureStream);
      if (error == paNoError) {
        LogToFile("a+", logPath, "CommonRecordSound::StartRecord --> Pa_StartStream ");
        error = Pa_StartStream(gCaptureStream);
      }
      if (error == paNoError) {
        LogToFile("a+", logPath, "CommonRecordSound::StartRecord - Now recording - ringBufSizeSamples = %d ",
                  static_cast<int>(ringCapacity_));
        recording_.store(true);
      } else {
        errorText_ = std::string("Audio Recorder :: Error message: ") + Pa_GetErrorText(error);
        LogSoundLibraryError(logPath, error, errorText_ + " \n");
      }
    }
  }
  if (recording_.load()) {
    usleep(60000);
  } else {
    Stop();
  }
  return recording_.load();
}

int CommonRecordSound::OnInput(const void* input, unsigned long frames, void* argument) {
  auto* device = static_cast<CommonRecordSound*>(argument);
  if (input != nullptr) device->ring_.WriteSome(input, frames);
  device->driverCalls_.fetch_add(1, std::memory_order_relaxed);
  // Every callback that finds a whole chunk waiting posts; a thread that was
  // busy meanwhile (a prompt's walk) takes all those posts in one wake.
  if (device->ring_.ReadAvailable() >= static_cast<size_t>(kChunkSamples)) device->chunkReady_.Post();
  return paContinue;
}

void CommonRecordSound::DrainRing() {
  while (recording_.load() && ring_.ReadAvailable() >= static_cast<size_t>(kChunkSamples)) {
    ring_.Read(chunk_, kChunkSamples);
    taskCounter_.fetch_add(1);
    if (callback_ != nullptr) {
      const int32_t bytes = kChunkSamples * bytesPerSample_;
      const AudioChunk descriptor{chunk_, bytes, bytes};
      callback_(descriptor, chunk_, kChunkSamples, userData_);
    }
    taskCounter_.fetch_add(1);
  }
}

void CommonRecordSound::Stop() {
  usleep(200000);
  CloseStreamWatched(gCaptureStream, "SoundRec.Stop.WatchDog", LogPath());
  recording_.store(false);
  usleep(120000);
}
