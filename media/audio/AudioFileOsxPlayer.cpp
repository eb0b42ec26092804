#include "media/audio/AudioFileOsxPlayer.h"

#include "media/audio/SoundFileOutput.h"

AudioFileOsxPlayer::AudioFileOsxPlayer() = default;

// The output's own destructor stops the sound before the samples go.
AudioFileOsxPlayer::~AudioFileOsxPlayer() = default;

bool AudioFileOsxPlayer::Create() {
  output_ = std::make_unique<SoundFileOutput>();
  return true;
}

void AudioFileOsxPlayer::Play(const std::string& path, const std::string& logPath) {
  if (!output_) Create();
  output_->PlayFile(path, logPath);
}

void AudioFileOsxPlayer::Stop() {
  if (output_) output_->StopPlayer();
}
