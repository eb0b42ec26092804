#include "client/ui/PictureSurface.h"

#include <cairo.h>

#include <cstring>

#include "media/video/XRGB32Image.h"

PictureSurface::~PictureSurface() {
  if (image_ != nullptr) cairo_surface_destroy(image_);
}

bool PictureSurface::Show(const uint8_t* bgr, int sw, int sh, int width, int height) {
  if (bgr == nullptr || sw <= 0 || sh <= 0) {
    Forget();
    return false;
  }
  return ShowWritten(width, height, [&](uint8_t* pixels, size_t stride) {
    return ScaleRGB24ToXRGB32(bgr, sw, sh, pixels, width, height, stride);
  });
}

bool PictureSurface::Show(const I420View& picture, int width, int height) {
  if (picture.Empty()) {
    Forget();
    return false;
  }
  return ShowWritten(width, height, [&](uint8_t* pixels, size_t stride) {
    return fromI420_.Write(picture, pixels, width, height, stride);
  });
}

bool PictureSurface::ShowWritten(int width, int height, const Writer& write) {
  Forget();
  if (width <= 0 || height <= 0 || !FitImage(width, height)) return false;
  // Cairo may hold pending work on the image: it ends before the pixels change.
  cairo_surface_flush(image_);
  if (!write(cairo_image_surface_get_data(image_), static_cast<size_t>(cairo_image_surface_get_stride(image_))))
    return false;
  cairo_surface_mark_dirty(image_);
  width_ = width;
  height_ = height;
  return true;
}

void PictureSurface::Forget() {
  width_ = 0;
  height_ = 0;
}

bool PictureSurface::FitImage(int width, int height) {
  if (image_ != nullptr && imageWidth_ == width && imageHeight_ == height) return true;
  if (image_ != nullptr) cairo_surface_destroy(image_);
  imageWidth_ = 0;
  imageHeight_ = 0;
  // The top byte is unused: what the screen shows is opaque.
  image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image_);
    image_ = nullptr;
    return false;
  }
  imageWidth_ = width;
  imageHeight_ = height;
  return true;
}

std::array<uint8_t, 3> PictureSurface::RgbAt(int x, int y) const {
  if (Empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0};
  const uint8_t* row = cairo_image_surface_get_data(image_) + static_cast<size_t>(y) * cairo_image_surface_get_stride(image_);
  uint32_t pixel = 0;
  std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, sizeof pixel);
  return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
}

void PictureSurface::PaintAt(cairo_t* context, int x, int y) const {
  if (Empty() || context == nullptr) return;
  cairo_save(context);
  cairo_set_source_surface(context, image_, x, y);
  cairo_rectangle(context, x, y, width_, height_);
  cairo_fill(context);
  cairo_restore(context);
}
