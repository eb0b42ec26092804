#include "media/audio/AudioFilePlayerBase.h"

#include "media/audio/WavHeaderSkip.h"

bool AudioFilePlayerBase::LoadWav(const std::string& path, char** buffer, long* length) {
  return ReadBytesBehindWavHeader(path, buffer, length);
}
