#include "media/audio/AudioRecorder.h"

#include "media/audio/CommonRecordSound.h"

AudioRecorder::AudioRecorder() : device_(new CommonRecordSound()) {}

AudioRecorder::~AudioRecorder() { Close(); }

bool AudioRecorder::Init(std::shared_ptr<const LogPathHolder> logPath, int sampleRate, int bitsPerSample) {
  if (device_) device_->Init(std::move(logPath), sampleRate, bitsPerSample);
  return true;
}

bool AudioRecorder::Start(CaptureCallback callback, void* userData) {
  lastStartResult_ = device_ && device_->StartRecord(callback, userData);
  return lastStartResult_;
}

void AudioRecorder::Stop() {
  if (device_) device_->Stop();
  lastStartResult_ = false;
}

bool AudioRecorder::Close() { return CloseSoundDevice(device_, "AudioRecorder::Close"); }

std::string AudioRecorder::GetError() const { return device_ ? device_->ErrorText() : std::string(); }

uint32_t AudioRecorder::TaskCounter() const { return device_ ? device_->TaskCounter() : 0; }

uint32_t AudioRecorder::DriverCalls() const { return device_ ? device_->DriverCalls() : 0; }
