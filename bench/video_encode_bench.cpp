// Encoding the camera's frames as a call does: 640 x 480 B,G,R frames of the
// test pattern at 450,000 bit/s, the conversion to I420 included. A call
// needs 30 frames a second next to audio and decoding; aim for 100 or more
// on one core.

#include <benchmark/benchmark.h>

#include <vector>

#include "media/video/TestPattern.h"
#include "media/video/VideoCodecHolder.h"

namespace {

constexpr int kFrames = 120;
constexpr size_t kEncoderOutputBytes = 405504;

void EncodePatternFrame(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(kTestPatternBytes));
  for (int n = 0; n < kFrames; ++n) DrawTestPatternFrame(n, frames[n].data());
  VideoCodecHolder holder;
  if (holder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, 450000) != 0) {
    state.SkipWithError("the encoder does not open");
    return;
  }
  std::vector<uint8_t> output(kEncoderOutputBytes);
  int n = 0;
  uint64_t encodes = 0;
  int64_t skipped = 0;
  for (auto _ : state) {
    int bytes = 0;
    bool key = false;
    if (!holder.EncodeRGB24(frames[n].data(), kTestPatternWidth, kTestPatternHeight, TestPatternFrameMs(encodes++),
                            output.data(), output.size(), &bytes, &key))
      ++skipped;
    benchmark::DoNotOptimize(output.data());
    n = (n + 1) % kFrames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["skipped"] = static_cast<double>(skipped);
}

BENCHMARK(EncodePatternFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
