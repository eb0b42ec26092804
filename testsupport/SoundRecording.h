#pragma once
// For tests that play into a private PulseAudio daemon and record what the
// null sink got: a command run in the background (parec, paplay), and the
// level of raw 16-bit samples, whole or at one frequency.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/PrivatePulseAudio.h"

// Starts `command` against the daemon in the background; the destructor
// ends it by its pid.
class BackgroundCommand {
 public:
  BackgroundCommand(const PrivatePulseAudio& pulse, const std::string& command, const std::string& pidFile);
  ~BackgroundCommand();
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

 private:
  pid_t pid_ = 0;
};

// The samples of a raw file of signed 16-bit little-endian samples.
std::vector<int16_t> ReadRawSamples(const std::string& path);

// The mean power of `count` samples in dB (full scale 32767 gives 87.3 dB).
double RmsDb(const int16_t* samples, size_t count);

// The power of one frequency in `count` samples (Goertzel), on RmsDb's scale:
// a pure tone of that frequency gives its RmsDb.
double ToneDb(const int16_t* samples, size_t count, double frequency, double sampleRate);
