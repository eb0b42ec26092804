#include "media/audio/AudioRendererBase.h"

#include <cstdlib>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/ThreadName.h"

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
  NameThisThread("player");
  auto* device = static_cast<AudioRendererBase*>(argument);
  pthread_t thread;
  device->threads_.Starting();
  if (!StartDetachedThread(&thread, "Start.AudioRendererBase::VoiceRendererThreadTask",
                           &AudioRendererBase::VoiceRendererThreadTask, device)) {
    ReportSystemError(" Start.CommonSoundRenderer::VoiceRendererThreadTask failed .Application will exit.", "", "",
                      nullptr);
    EndProcess(-1);
  }
  // The driver's callbacks pace the renderer; this thread has nothing more to
  // do than wait for the end.
  while (device->threadRun_.load()) device->endRequested_.Wait();
  device->threads_.Ended();  // the last touch of the device
  return nullptr;
}

void* AudioRendererBase::VoiceRendererThreadTask(void* argument) {
  NameThisThread("renderer");
  auto* device = static_cast<AudioRendererBase*>(argument);
  // Without a stream no callback asks for a pass: the thread sleeps until
  // the next call's stream or the end.
  while (device->threadRun_.load()) {
    while (device->threadRun_.load() && device->wakeUpRing_.TakeWakeUp()) device->RunPass();
    device->workArrived_.Wait();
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
    LogToFile("a+", LogPath(), "\n----------Audio(!!!!!OVERFLOW---FULL!!!!!!!)--------\n");
    while (frameQueue_.size() > kFramesKeptOnOverflow) {
      std::free(frameQueue_.front());
      frameQueue_.pop_front();
    }
  }
  Feed(frameQueue_);
  stats_.task_passes.fetch_add(1);
}
