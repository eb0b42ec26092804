// A picture on its way into a video window: fitted to the window, scaled
// into the window's picture in one pass and painted onto a target of the
// window's size, as the video timer does for each picture. The timer ticks
// every 60 ms with a remote picture and a preview: each must stay far below
// a millisecond.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "client/ui/DrawPosition.h"
#include "client/ui/PictureSurface.h"
#include "client/ui/RemoteScreen.h"

namespace {

std::vector<uint8_t> Picture(int width, int height) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 31);
  return bgr;
}

// A window's paint target (the panel's client area) and the picture it keeps.
class Window {
 public:
  Window(int width, int height)
      : width_(width),
        height_(height),
        target_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
        context_(cairo_create(target_)) {}
  ~Window() {
    cairo_destroy(context_);
    cairo_surface_destroy(target_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Paint(const std::vector<uint8_t>& bgr, int sw, int sh, int shownWidth, int shownHeight) {
    if (!picture_.Show(bgr.data(), sw, sh, shownWidth, shownHeight)) return false;
    const DrawPosition at = CentredDrawPosition(width_, height_, shownWidth, shownHeight);
    picture_.PaintAt(context_, at.x, at.y);
    cairo_surface_flush(target_);
    return true;
  }

 private:
  int width_;
  int height_;
  cairo_surface_t* target_;
  cairo_t* context_;
  PictureSurface picture_;
};

void PaintRemotePicture(benchmark::State& state, int sw, int sh, int windowWidth, int windowHeight) {
  const std::vector<uint8_t> picture = Picture(sw, sh);
  uint16_t width = 0;
  uint16_t height = 0;
  RemoteScreen::ChooseWindowSize(false, static_cast<uint16_t>(windowHeight), sw, sh, width, height);
  Window window(windowWidth, windowHeight);
  for (auto _ : state) {
    if (!window.Paint(picture, sw, sh, width, height)) {
      state.SkipWithError("not shown");
      break;
    }
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// The "Remote" window (352 x 288, its panel above the control row).
void RemotePicture640x480(benchmark::State& state) { PaintRemotePicture(state, 640, 480, 352, 260); }
BENCHMARK(RemotePicture640x480)->Unit(benchmark::kMicrosecond);

// A large picture on a large screen: fitted to 1280 x 960.
void RemotePicture1920x1080(benchmark::State& state) { PaintRemotePicture(state, 1920, 1080, 1400, 1000); }
BENCHMARK(RemotePicture1920x1080)->Unit(benchmark::kMicrosecond);

// The preview: the newest camera frame scaled to 176 x 144 in the main
// window's panel.
void Preview176x144(benchmark::State& state) {
  const std::vector<uint8_t> frame = Picture(640, 480);
  Window window(200, 156);
  for (auto _ : state) {
    if (!window.Paint(frame, 640, 480, 176, 144)) {
      state.SkipWithError("not shown");
      break;
    }
  }
}
BENCHMARK(Preview176x144)->Unit(benchmark::kMicrosecond);

}  // namespace
