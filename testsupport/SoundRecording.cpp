#include "testsupport/SoundRecording.h"

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "testsupport/TestSupport.h"

BackgroundCommand::BackgroundCommand(const PrivatePulseAudio& pulse, const std::string& command,
                                     const std::string& pidFile) {
  pulse.Run(command + " & echo $! > " + pidFile);
  pid_ = std::atoi(ReadWholeFile(pidFile).c_str());
}

BackgroundCommand::~BackgroundCommand() {
  if (pid_ > 0) kill(pid_, SIGTERM);
}

std::vector<int16_t> ReadRawSamples(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

double RmsDb(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return 10 * std::log10(sum / static_cast<double>(count) + 1e-9);
}

double ToneDb(const int16_t* samples, size_t count, double frequency, double sampleRate) {
  const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
  double previous = 0;
  double beforePrevious = 0;
  for (size_t i = 0; i < count; ++i) {
    const double current = samples[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  const double n = static_cast<double>(count);
  return 10 * std::log10(2 * power / (n * n) + 1e-9);
}
