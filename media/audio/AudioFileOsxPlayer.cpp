#include "media/audio/AudioFileOsxPlayer.h"

#include <utility>

#include "media/audio/SoundFileOutput.h"

AudioFileOsxPlayer::AudioFileOsxPlayer() = default;

// The output's own destructor stops the sound before the samples go.
AudioFileOsxPlayer::~AudioFileOsxPlayer() = default;

bool AudioFileOsxPlayer::Create() {
  output_ = std::make_unique<SoundFileOutput>();
  output_->SetFinishedNotice(finishedNotice_);
  return true;
}

void AudioFileOsxPlayer::Play(const std::string& path, const std::string& logPath) {
  if (!output_) Create();
  output_->PlayFile(path, logPath);
}

void AudioFileOsxPlayer::Stop() {
  if (output_) output_->StopPlayer();
}

void AudioFileOsxPlayer::SetFinishedNotice(std::function<void()> notice) {
  finishedNotice_ = std::move(notice);
  if (output_) output_->SetFinishedNotice(finishedNotice_);
}

void AudioFileOsxPlayer::ReleaseFinished() {
  if (output_) output_->ReleaseFinished();
}
