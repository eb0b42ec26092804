#include "media/audio/AudioRendererBase.h"

#include <chrono>
#include <cstdlib>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"

namespace {

constexpr std::chrono::milliseconds kTokenPeriod{60};
// While no stream runs nothing wakes the renderer; it still wakes now and then
// to drop the tokens that gathered.
constexpr std::chrono::seconds kRendererLongestSleep{1};

}  // namespace

AudioRendererBase::~AudioRendererBase() {
  for (int16_t* frame : frameQueue_) std::free(frame);
}

void AudioRendererBase::GetStats(RendererStats& stats) const {
  stats.read = stats_.read.load();
  stats.write = stats_.write.load();
  stats.driver_void = stats_.driver_void.load();
  stats.worker_void = stats_.worker_void.load();
  stats.task_passes = stats_.task_passes.load();
  stats.driver_calls = stats_.driver_calls.load();
}

void AudioRendererBase::StartManagerThread() {
  pthread_t thread;
  threads_.Starting();
  if (!StartDetachedThread(&thread, "Start.AudioRendererBase::VoicePlayerThreadTask",
                           &AudioRendererBase::VoicePlayerManagerThreadTask, this)) {
    ReportSystemError(" Start.CommonSoundRenderer::VoicePlayerThreadTask failed .Application will exit.", "", "",
                      nullptr);
    EndProcess(-1);
  }
}

void AudioRendererBase::EndThreads() {
  threadRun_.store(false);
  workArrived_.Post();
  endRequested_.Post();
}

void AudioRendererBase::RequestPass() {
  wakeUpRing_.PostWakeUp();
  workArrived_.Post();
}

void* AudioRendererBase::VoicePlayerManagerThreadTask(void* argument) {
  auto* device = static_cast<AudioRendererBase*>(argument);
  pthread_t thread;
  device->threads_.Starting();
  if (!StartDetachedThread(&thread, "Start.AudioRendererBase::VoiceRendererThreadTask",
                           &AudioRendererBase::VoiceRendererThreadTask, device)) {
    ReportSystemError(" Start.CommonSoundRenderer::VoiceRendererThreadTask failed .Application will exit.", "", "",
                      nullptr);
    EndProcess(-1);
  }
  while (device->threadRun_.load()) {
    {
      std::lock_guard<std::mutex> lock(device->rendererMutex_);
      device->tokens_.push_back(1);
    }
    if (!device->wakeUpRing_.IsReady()) device->workArrived_.Post();
    device->endRequested_.WaitUntil(std::chrono::steady_clock::now() + kTokenPeriod);
  }
  device->threads_.Ended();  // the last touch of the device
  return nullptr;
}

void* AudioRendererBase::VoiceRendererThreadTask(void* argument) {
  auto* device = static_cast<AudioRendererBase*>(argument);
  while (device->threadRun_.load()) {
    std::list<int> tokens;
    {
      std::lock_guard<std::mutex> lock(device->rendererMutex_);
      tokens.swap(device->tokens_);
    }
    if (device->wakeUpRing_.IsReady()) {
      while (device->threadRun_.load() && device->wakeUpRing_.TakeWakeUp()) device->RunPass();
    } else {
      for (size_t pass = 0; pass < tokens.size(); ++pass) device->RunPass();
    }
    device->workArrived_.WaitUntil(std::chrono::steady_clock::now() + kRendererLongestSleep);
  }
  device->threads_.Ended();  // the last touch of the device
  return nullptr;
}

void AudioRendererBase::RunPass() {
  const FetchCallback fetch = fetch_.load();
  if (fetch != nullptr) {
    RenderFrameQueue fetched;
    fetch(userData_.load(), fetched);
    stats_.write.fetch_add(static_cast<uint32_t>(fetched.size()));
    frameQueue_.splice(frameQueue_.end(), fetched);
  }
  if (!started_.load()) {
    for (int16_t* frame : frameQueue_) std::free(frame);
    frameQueue_.clear();
  } else if (frameQueue_.size() >= kOverflowFrames) {
    LogToFile("a+", logPath_, "\n----------Audio(!!!!!OVERFLOW---FULL!!!!!!!)--------\n");
    while (frameQueue_.size() > kFramesKeptOnOverflow) {
      std::free(frameQueue_.front());
      frameQueue_.pop_front();
    }
  }
  Feed(frameQueue_);
  stats_.task_passes.fetch_add(1);
}
