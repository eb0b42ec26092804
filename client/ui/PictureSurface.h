#pragma once
// The picture a video window shows, kept in the form the screen takes: one
// 32-bit image of the size the picture is shown at, made anew only when that
// size changes. Each picture reaches it in one step (scaled and converted
// together), a camera frame from its 24 bits, a decoded picture from its I420
// planes; painting hands it to the window's drawing context as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "media/video/I420Picture.h"
#include "media/video/I420ToXRGB32.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class PictureSurface {
 public:
  PictureSurface() = default;
  ~PictureSurface();
  PictureSurface(const PictureSurface&) = delete;
  PictureSurface& operator=(const PictureSurface&) = delete;

  // Shows the sw x sh 24-bit picture (B, G, R in memory) at width x height.
  // False, showing nothing, when a size is not positive, the pixels are
  // missing or the image cannot be made.
  bool Show(const uint8_t* bgr, int sw, int sh, int width, int height);
  // Shows the decoded picture at width x height; false, showing nothing, as
  // above.
  bool Show(const I420View& picture, int width, int height);
  // Shows nothing; the image is kept for the next picture.
  void Forget();

  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The shown pixel at (x, y) as red, green, blue; black outside the picture.
  std::array<uint8_t, 3> RgbAt(int x, int y) const;
  // Paints the picture with its top-left corner at (x, y); what falls
  // outside the context's area is cut.
  void PaintAt(cairo_t* context, int x, int y) const;

 private:
  // Writes a picture of width x height into the image's pixels (rows
  // `stride` bytes apart); false when it cannot.
  using Writer = std::function<bool(uint8_t* pixels, size_t stride)>;
  bool ShowWritten(int width, int height, const Writer& write);
  bool FitImage(int width, int height);

  cairo_surface_t* image_ = nullptr;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int width_ = 0;  // of the picture shown; 0 when none
  int height_ = 0;
  I420ToXRGB32 fromI420_;
};
