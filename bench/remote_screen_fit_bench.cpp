// Fitting a 1920 x 1080 remote picture to a screen (1280 x 960) and swapping
// red and blue into the screen's frame buffer, as the video timer does for
// each remote picture. The timer ticks every 60 ms: 8 ms or less per picture.

#include <benchmark/benchmark.h>

#include <vector>

#include "client/ui/RemoteScreen.h"
#include "media/video/SwapRB24.h"

namespace {

void FitAndSwapLargeRemotePicture(benchmark::State& state) {
  std::vector<uint8_t> picture(1920 * 1080 * 3);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> frameBuffer(RemoteScreen::kFrameBufferBytes);
  for (auto _ : state) {
    const FittedFrame shown = FitRemoteFrame(false, 1000, picture.data(), 1920, 1080);
    if (shown.width != 1280 || shown.height != 960) {
      state.SkipWithError("not fitted to 1280 x 960");
      break;
    }
    SwapRB24(shown.pixels, shown.width, shown.height, frameBuffer.data());
    benchmark::DoNotOptimize(frameBuffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FitAndSwapLargeRemotePicture)->Unit(benchmark::kMillisecond);

}  // namespace
