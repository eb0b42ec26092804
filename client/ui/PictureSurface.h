#pragma once
// The picture a video window shows, kept in the form the screen takes: one
// 32-bit image of the size the picture is shown at, made anew only when that
// size changes. Each picture reaches it in one pass (scaled and widened
// together); painting hands it to the window's drawing context as it is.

#include <array>
#include <cstdint>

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
  bool FitImage(int width, int height);

  cairo_surface_t* image_ = nullptr;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int width_ = 0;  // of the picture shown; 0 when none
  int height_ = 0;
};
