// Echo cancellation with the preprocessor as the capture thread runs it: one
// played block of 480 samples handed over, then one captured chunk of 480
// samples cancelled, that is two 30 ms frames. "frame" is the time per 30 ms
// frame; the goal is under 300 µs (1 % of the frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "media/audio/AudioEchoCancelModule.h"
#include "media/audio/OfflineEchoCancel.h"

namespace {

constexpr size_t kSignalSamples = 10 * 8000;
constexpr size_t kEchoDelay = 800;

// Noise in syllable-long bursts: the canceller adapts and the preprocessor
// sees speech and pauses, as with a talker.
std::vector<int16_t> TalkerLikeSignal() {
  std::mt19937 random(30);
  std::normal_distribution<double> noise(0.0, 3000.0);
  std::vector<int16_t> signal(kSignalSamples);
  for (size_t i = 0; i < signal.size(); ++i) {
    const double envelope = std::max(0.0, std::sin(static_cast<double>(i) * 2.0 * M_PI / 2400.0));
    signal[i] = static_cast<int16_t>(std::clamp(envelope * noise(random), -32767.0, 32767.0));
  }
  return signal;
}

std::vector<int16_t> EchoOf(const std::vector<int16_t>& farEnd) {
  std::vector<int16_t> nearEnd(farEnd.size(), 0);
  for (size_t i = kEchoDelay; i < farEnd.size(); ++i) nearEnd[i] = static_cast<int16_t>(farEnd[i - kEchoDelay] / 2);
  return nearEnd;
}

void CancelEchoOfOneChunk(benchmark::State& state) {
  const std::vector<int16_t> farEnd = TalkerLikeSignal();
  const std::vector<int16_t> nearEnd = EchoOf(farEnd);
  AudioEchoCancelModule module;
  module.Init("");
  module.Status(1, "");
  std::vector<int16_t> out(kEchoBlockSamples);
  size_t at = 0;
  for (auto _ : state) {
    auto played = std::make_unique<PlayedFrame>();
    played->samples.reset(new int16_t[kEchoBlockSamples]);
    std::copy_n(farEnd.data() + at, kEchoBlockSamples, played->samples.get());
    played->state = 1;
    played->sampleCount = kEchoBlockSamples;
    module.QueueFarEnd(std::move(played));
    std::copy_n(nearEnd.data() + at, kEchoBlockSamples, out.data());
    module.Process(nearEnd.data() + at, kEchoBlockSamples, out.data());
    benchmark::DoNotOptimize(out.data());
    at = (at + kEchoBlockSamples) % (farEnd.size() - farEnd.size() % kEchoBlockSamples);
  }
  state.counters["frame"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(CancelEchoOfOneChunk);

}  // namespace
