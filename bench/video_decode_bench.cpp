// Decoding our own 640 x 480 stream into B,G,R pictures, as a receiver does.
// A call shows up to 30 remote pictures a second; aim for 300 or more on one
// core.

#include <benchmark/benchmark.h>

#include <vector>

#include "media/video/TestPattern.h"
#include "media/video/VideoCodecHolder.h"

namespace {

// Two whole intra periods: the stream starts again at a key frame.
constexpr int kFrames = 30;
constexpr size_t kEncoderOutputBytes = 405504;
constexpr size_t kPictureBufferBytes = 1216612;

std::vector<std::vector<uint8_t>> EncodedPattern() {
  VideoCodecHolder encoder;
  std::vector<std::vector<uint8_t>> units;
  if (encoder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, 450000) != 0) return units;
  std::vector<uint8_t> frame(kTestPatternBytes);
  std::vector<uint8_t> output(kEncoderOutputBytes);
  for (int n = 0; static_cast<int>(units.size()) < kFrames && n < 10 * kFrames; ++n) {
    DrawTestPatternFrame(n, frame.data());
    int bytes = 0;
    bool key = false;
    if (encoder.EncodeRGB24(frame.data(), kTestPatternWidth, kTestPatternHeight, TestPatternFrameMs(n), output.data(),
                            output.size(), &bytes, &key))
      units.emplace_back(output.begin(), output.begin() + bytes);
  }
  return units;
}

void DecodeOurStream(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> units = EncodedPattern();
  if (units.size() != kFrames) {
    state.SkipWithError("the stream could not be made");
    return;
  }
  VideoCodecHolder decoder;
  decoder.OpenDecoder(kTestPatternWidth, kTestPatternHeight);
  std::vector<uint8_t> picture(kPictureBufferBytes);
  size_t next = 0;
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    const int bytes = decoder.DecodeToRGB24(units[next].data(), units[next].size(), picture.data(), picture.size(),
                                            &width, &height);
    if (bytes <= 0) {
      state.SkipWithError("a unit did not decode");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
    next = (next + 1) % units.size();
  }
  state.counters["frames_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(DecodeOurStream)->Unit(benchmark::kMicrosecond);

}  // namespace
