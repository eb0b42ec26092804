#include "media/audio/SoundFileOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/base/Log.h"
#include "media/audio/SoundStreams.h"

namespace {
// A sound file needs no short buffer: the sound starts once the first period
// is in, and a stop drops what is queued. A long one rides out the stalls of a
// loaded machine, where the library's default (about 35 ms) had the server run
// dry, replace the stream, and put a gap into the sound.
constexpr double kBufferSeconds = 0.2;
}  // namespace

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
  parameters.suggestedLatency = std::max(info != nullptr ? info->defaultHighOutputLatency : 0, kBufferSeconds);
  PaError error = Pa_OpenStream(&stream_, nullptr, &parameters, sound_.sampleRate, paFramesPerBufferUnspecified,
                                paClipOff, &SoundFileOutput::FillOutput, this);
  if (error == paNoError) {
    tailSamples_ = SilentTailSamples(Pa_GetStreamInfo(stream_));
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

// The library's latency is the stream's buffer less one period, and a period
// is no longer than that: twice it covers all the server holds.
size_t SoundFileOutput::SilentTailSamples(const PaStreamInfo* stream) const {
  if (stream == nullptr) return 0;
  const double frames = std::ceil(2 * stream->outputLatency * sound_.sampleRate);
  return static_cast<size_t>(frames) * static_cast<size_t>(sound_.channels);
}

int SoundFileOutput::FillOutput(const void* /*input*/, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*flags*/,
                                void* self) {
  auto* player = static_cast<SoundFileOutput*>(self);
  const std::vector<int16_t>& samples = player->sound_.samples;
  const size_t wanted = frames * static_cast<size_t>(player->sound_.channels);
  const size_t start = std::min(player->nextSample_, samples.size());
  const size_t count = std::min(wanted, samples.size() - start);
  auto* out = static_cast<int16_t*>(output);
  std::memcpy(out, samples.data() + start, count * sizeof(int16_t));
  std::memset(out + count, 0, (wanted - count) * sizeof(int16_t));
  player->nextSample_ += wanted;
  return player->nextSample_ < samples.size() + player->tailSamples_ ? paContinue : paComplete;
}
