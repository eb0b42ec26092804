#include "media/video/I420Picture.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

int ChromaSide(int side) { return (side + 1) / 2; }

size_t LumaBytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// Studio-range black.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

}  // namespace

PackedI420Layout PackedI420Layout::Of(int width, int height) {
  PackedI420Layout layout;
  layout.chromaStride = ChromaSide(width);
  layout.u = LumaBytes(width, height);
  layout.v = layout.u + static_cast<size_t>(layout.chromaStride) * static_cast<size_t>(ChromaSide(height));
  return layout;
}

bool I420View::Empty() const { return y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0; }

size_t I420Picture::BytesFor(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const PackedI420Layout layout = PackedI420Layout::Of(width, height);
  return layout.v + (layout.v - layout.u);
}

I420Picture::I420Picture(MallocBytes block, int width, int height)
    : block_(std::move(block)), width_(width), height_(height) {}

I420Picture I420Picture::CopyOf(const I420View& view) {
  if (view.Empty()) return {};
  MallocBytes block(static_cast<uint8_t*>(std::malloc(BytesFor(view.width, view.height))));
  if (!block) return {};
  const PackedI420Layout layout = PackedI420Layout::Of(view.width, view.height);
  uint8_t* y = block.get();
  libyuv::I420Copy(view.y, view.yStride, view.u, view.uStride, view.v, view.vStride, y, view.width, y + layout.u,
                   layout.chromaStride, y + layout.v, layout.chromaStride, view.width, view.height);
  return I420Picture(std::move(block), view.width, view.height);
}

I420Picture I420Picture::Black(int width, int height) {
  const size_t bytes = BytesFor(width, height);
  if (bytes == 0) return {};
  MallocBytes block(static_cast<uint8_t*>(std::malloc(bytes)));
  if (!block) return {};
  const size_t luma = LumaBytes(width, height);
  std::memset(block.get(), kBlackLuma, luma);
  std::memset(block.get() + luma, kNeutralChroma, bytes - luma);
  return I420Picture(std::move(block), width, height);
}

I420Picture I420Picture::Adopt(uint8_t* block, size_t length, int width, int height) {
  MallocBytes owned(block);
  if (!owned || length == 0 || length != BytesFor(width, height)) return {};
  return I420Picture(std::move(owned), width, height);
}

I420View I420Picture::View() const {
  if (!block_) return {};
  const PackedI420Layout layout = PackedI420Layout::Of(width_, height_);
  I420View view;
  view.y = block_.get();
  view.u = view.y + layout.u;
  view.v = view.y + layout.v;
  view.yStride = width_;
  view.uStride = view.vStride = layout.chromaStride;
  view.width = width_;
  view.height = height_;
  return view;
}

uint8_t* I420Picture::Release() {
  width_ = 0;
  height_ = 0;
  return block_.release();
}

bool I420ToBGR24(const I420View& picture, uint8_t* destination) {
  if (picture.Empty() || destination == nullptr) return false;
  return libyuv::I420ToRGB24(picture.y, picture.yStride, picture.u, picture.uStride, picture.v, picture.vStride,
                             destination, picture.width * 3, picture.width, picture.height) == 0;
}
