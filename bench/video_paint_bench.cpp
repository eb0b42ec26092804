// A picture on its way into a video window: fitted to the window, scaled
// into the window's picture in one pass and painted onto a target of the
// window's size, as the video timer does for each picture. The timer ticks
// every 60 ms with a remote picture and a preview: each must stay far below
// a millisecond.
//
// A remote picture leaves the decoder as I420 planes: the Decoded cases
// measure its whole way from there, the receiver thread's copy of the planes
// included. The 24-bit cases are the camera's preview and, for comparison,
// a remote picture in the 24 bits it once reached the window in.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "client/ui/DrawPosition.h"
#include "client/ui/PictureSurface.h"
#include "client/ui/RemoteScreen.h"
#include "media/video/I420Picture.h"

namespace {

std::vector<uint8_t> Picture(int width, int height) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 31);
  return bgr;
}

// Planes as the decoder lends them: rows longer than the picture.
class DecoderPlanes {
 public:
  static constexpr int kRowPadding = 64;

  DecoderPlanes(int width, int height)
      : width_(width),
        height_(height),
        y_(static_cast<size_t>(width + kRowPadding) * height),
        u_(static_cast<size_t>(width / 2 + kRowPadding / 2) * (height / 2)),
        v_(u_.size()) {
    for (size_t i = 0; i < y_.size(); ++i) y_[i] = static_cast<uint8_t>(i * 31);
    for (size_t i = 0; i < u_.size(); ++i) {
      u_[i] = static_cast<uint8_t>(i * 7);
      v_[i] = static_cast<uint8_t>(i * 13);
    }
  }
  I420View View() const {
    const int chromaStride = width_ / 2 + kRowPadding / 2;
    return I420View{y_.data(), u_.data(), v_.data(), width_ + kRowPadding, chromaStride, chromaStride, width_,
                    height_};
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> y_;
  std::vector<uint8_t> u_;
  std::vector<uint8_t> v_;
};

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
    PaintShown();
    return true;
  }
  bool Paint(const I420View& planes, int shownWidth, int shownHeight) {
    if (!picture_.Show(planes, shownWidth, shownHeight)) return false;
    PaintShown();
    return true;
  }

 private:
  void PaintShown() {
    const DrawPosition at = CentredDrawPosition(width_, height_, picture_.Width(), picture_.Height());
    picture_.PaintAt(context_, at.x, at.y);
    cairo_surface_flush(target_);
  }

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

// From the decoder's planes: the receiver thread's copy that crosses to the
// main thread, then the one step into the window's picture, and the paint.
void PaintDecodedPicture(benchmark::State& state, int sw, int sh, int windowWidth, int windowHeight) {
  const DecoderPlanes decoded(sw, sh);
  uint16_t width = 0;
  uint16_t height = 0;
  RemoteScreen::ChooseWindowSize(false, static_cast<uint16_t>(windowHeight), sw, sh, width, height);
  Window window(windowWidth, windowHeight);
  for (auto _ : state) {
    const I420Picture handedOver = I420Picture::CopyOf(decoded.View());
    if (!window.Paint(handedOver.View(), width, height)) {
      state.SkipWithError("not shown");
      break;
    }
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// In the "Remote" window, and in a large one where it is shown at its own
// size.
void DecodedPicture640x480(benchmark::State& state) { PaintDecodedPicture(state, 640, 480, 352, 260); }
BENCHMARK(DecodedPicture640x480)->Unit(benchmark::kMicrosecond);
void DecodedPicture640x480Unscaled(benchmark::State& state) { PaintDecodedPicture(state, 640, 480, 1400, 1000); }
BENCHMARK(DecodedPicture640x480Unscaled)->Unit(benchmark::kMicrosecond);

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
