#include "media/audio/AudioRenderer.h"

#include "media/audio/CommonSoundRenderer.h"

AudioRenderer::AudioRenderer() : device_(new CommonSoundRenderer()) {}

AudioRenderer::~AudioRenderer() { Close(); }

bool AudioRenderer::Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate) {
  if (device_) device_->Init(std::move(logPath), sampleRate, 16);
  return true;
}

bool AudioRenderer::Start(FetchCallback fetch, PlayedCallback played, void* userData) {
  return device_ && device_->Start(fetch, played, userData);
}

void AudioRenderer::Stop() {
  if (device_) device_->Stop();
}

void AudioRenderer::GetStats(RendererStats& stats) const {
  if (device_) device_->GetStats(stats);
}

bool AudioRenderer::Close() { return CloseSoundDevice(device_, "AudioRenderer::Close"); }

std::string AudioRenderer::GetError() const { return device_ ? device_->ErrorText() : std::string(); }
