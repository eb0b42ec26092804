// Encoding one iLBC frame against its duration: the encoder must keep up with
// a call on a small share of one core.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "media/ilbc/IlbcEncoder.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr int kFrames = 200;

// Speech-like input: voiced syllables (a gliding fundamental with falling
// harmonics) between quieter noise, so that every part of the encoder works
// as it does on speech.
std::vector<float> SpeechLikeSignal(int samples) {
  std::vector<float> signal(samples);
  unsigned noise = 12345;
  double phase = 0;
  for (int n = 0; n < samples; ++n) {
    double t = static_cast<double>(n) / kSampleRate;
    double syllable = std::sin(3.14159265 * 4 * t);
    double fundamental = 110 + 30 * std::sin(2 * 3.14159265 * 0.7 * t);
    phase += 2 * 3.14159265 * fundamental / kSampleRate;
    double voiced = 0;
    for (int h = 1; h <= 20; ++h) voiced += std::sin(h * phase) / h;
    noise = noise * 1664525u + 1013904223u;
    double unvoiced = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 2000;
    signal[n] = static_cast<float>(syllable > 0 ? 6000 * syllable * voiced : unvoiced);
  }
  return signal;
}

void EncodeFrame(benchmark::State& state) {
  const int frameMs = static_cast<int>(state.range(0));
  iLBC_Enc_Inst_t encoder;
  initEncode(&encoder, frameMs);
  std::vector<float> input = SpeechLikeSignal(kFrames * encoder.blockLength);
  unsigned char bytes[ilbc::kMaxBytesPerFrame];
  int frame = 0;
  for (auto _ : state) {
    iLBC_encode(bytes, input.data() + frame * encoder.blockLength, &encoder);
    benchmark::DoNotOptimize(bytes);
    frame = (frame + 1) % kFrames;
  }
  // Encoded audio per second of processing: 1 / (share of real time used).
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(frameMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(EncodeFrame)->Arg(30)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
