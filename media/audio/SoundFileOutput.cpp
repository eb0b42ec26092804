#include "media/audio/SoundFileOutput.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/base/Log.h"
#include "media/audio/SoundStreams.h"

SoundFileOutput::~SoundFileOutput() {
  StopPlayer();
  if (library_) {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    library_->Terminate();
  }
}

void SoundFileOutput::PlayFile(const std::string& path, const std::string& logPath) {
  StopPlayer();
  std::string why;
  if (!ReadWavSoundFile(path, sound_, why)) {
    LogToFile("a+", logPath, "AudioFileOsxPlayer::Play - [%s] not played: %s", path.c_str(), why.c_str());
    return;
  }
  nextSample_ = 0;
  if (StartLibrary(logPath)) OpenStream(path, logPath);
}

void SoundFileOutput::StopPlayer() {
  if (stream_ != nullptr) {
    std::lock_guard<std::mutex> lock(SoundStreamLock());
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
  }
  sound_ = WavSound();
}

void SoundFileOutput::ReleaseFinished() {
  if (stream_ != nullptr && finished_) StopPlayer();
}

void SoundFileOutput::OnStreamFinished(void* self) {
  auto* player = static_cast<SoundFileOutput*>(self);
  player->finished_ = true;
  if (player->finishedNotice_) player->finishedNotice_();
}

bool SoundFileOutput::StartLibrary(const std::string& logPath) {
  if (library_) return true;
  auto library = std::make_unique<PlatformSoundSubSystem>(logPath);
  std::lock_guard<std::mutex> lock(SoundStreamLock());
  if (!library->Initialize()) return false;
  library_ = std::move(library);
  return true;
}

void SoundFileOutput::OpenStream(const std::string& path, const std::string& logPath) {
  std::lock_guard<std::mutex> lock(SoundStreamLock());
  PaStreamParameters parameters{};
  parameters.device = Pa_GetDefaultOutputDevice();
  if (parameters.device == paNoDevice) return;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(parameters.device);
  parameters.channelCount = sound_.channels;
  parameters.sampleFormat = paInt16;
  parameters.suggestedLatency = info != nullptr ? info->defaultHighOutputLatency : 0;
  PaError error = Pa_OpenStream(&stream_, nullptr, &parameters, sound_.sampleRate, paFramesPerBufferUnspecified,
                                paClipOff, &SoundFileOutput::FillOutput, this);
  if (error == paNoError) {
    finished_ = false;
    error = Pa_SetStreamFinishedCallback(stream_, &SoundFileOutput::OnStreamFinished);
  }
  if (error == paNoError) {
    error = Pa_StartStream(stream_);
    if (error != paNoError) Pa_CloseStream(stream_);
  }
  if (error != paNoError) {
    stream_ = nullptr;
    LogToFile("a+", logPath, "AudioFileOsxPlayer::Play - [%s] not played: %s", path.c_str(), Pa_GetErrorText(error));
  }
}

int SoundFileOutput::FillOutput(const void* /*input*/, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*flags*/,
                                void* self) {
  auto* player = static_cast<SoundFileOutput*>(self);
  const std::vector<int16_t>& samples = player->sound_.samples;
  const size_t wanted = frames * static_cast<size_t>(player->sound_.channels);
  const size_t count = std::min(wanted, samples.size() - player->nextSample_);
  auto* out = static_cast<int16_t*>(output);
  std::memcpy(out, samples.data() + player->nextSample_, count * sizeof(int16_t));
  std::memset(out + count, 0, (wanted - count) * sizeof(int16_t));
  player->nextSample_ += count;
  return player->nextSample_ < samples.size() ? paContinue : paComplete;
}
