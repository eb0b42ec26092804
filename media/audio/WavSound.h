#pragma once
// The 16-bit PCM sound of a WAV file, read from outside input: the RIFF
// chunks are walked ("fmt ", "data", others skipped) rather than a fixed
// header assumed, and every length is checked against the bytes that exist.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavSound {
  int channels = 0;
  int sampleRate = 0;
  std::vector<int16_t> samples;  // interleaved, whole frames only
};

// Larger sound files are refused unread (a ring tone or prompt is far smaller).
constexpr size_t kMaxSoundFileBytes = 32 * 1024 * 1024;

// False, with the reason in `why`, for anything but a well-formed RIFF/WAVE
// of 16-bit PCM with at least one frame; `sound` is then left as it was.
bool ParseWavSound(const uint8_t* bytes, size_t size, WavSound& sound, std::string& why);

// Reads and parses the file; a file that cannot be read, or is larger than
// kMaxSoundFileBytes, is refused like a malformed one.
bool ReadWavSoundFile(const std::string& path, WavSound& sound, std::string& why);
