// libFuzzer target for sound files from outside (a downloaded prompt, a
// replaced ring tone): the input is the whole file. A sound that parses has
// whole frames of a valid format.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/audio/WavSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WavSound sound;
  std::string why;
  if (!ParseWavSound(data, size, sound, why)) return 0;
  if (sound.channels <= 0 || sound.sampleRate <= 0 || sound.samples.empty() ||
      sound.samples.size() % static_cast<size_t>(sound.channels) != 0) {
    std::abort();
  }
  return 0;
}
