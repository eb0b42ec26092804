#pragma once
// Pictures in I420 (BT.601, studio range), the form the H.264 decoder gives:
// a Y plane of width x height and U and V planes of half the width and half
// the height, rounded up.
//
// Who holds the planes is in the type:
// - an I420View lends them: it points into planes that someone else owns (the
//   decoder, until its next picture; an I420Picture, while it lives) and is
//   good only as long as they say;
// - an I420Picture owns them, packed back to back in one malloc'd block (Y,
//   then U, then V, rows without gaps). That block is how a picture crosses
//   threads: Release hands it to a record whose consumer frees it, Adopt takes
//   it back out of such a record.

#include <cstddef>
#include <cstdint>

#include "common/base/MallocBytes.h"

struct I420View {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  int width = 0;
  int height = 0;

  // No planes, or a size that is not positive.
  bool Empty() const;
};

// Where the chroma planes of a packed width x height picture start in its
// block (the Y plane starts at 0), and their row length.
struct PackedI420Layout {
  size_t u = 0;
  size_t v = 0;
  int chromaStride = 0;

  static PackedI420Layout Of(int width, int height);
};

class I420Picture {
 public:
  // The packed bytes of a width x height picture; 0 for a size that is not
  // positive.
  static size_t BytesFor(int width, int height);
  // A copy of the view's planes. Empty when the view is, or when memory cannot
  // be had.
  static I420Picture CopyOf(const I420View& view);
  // A width x height picture that shows black.
  static I420Picture Black(int width, int height);
  // Takes over a malloc'd block of `length` bytes holding a packed width x
  // height picture. A block of another length is freed and the picture is
  // empty.
  static I420Picture Adopt(uint8_t* block, size_t length, int width, int height);

  I420Picture() = default;
  I420Picture(I420Picture&&) = default;
  I420Picture& operator=(I420Picture&&) = default;

  bool Empty() const { return !block_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Bytes() const { return BytesFor(width_, height_); }
  // The planes, lent for as long as this picture holds them.
  I420View View() const;
  // Hands the block on to a holder that frees it with free; the picture is
  // empty afterwards.
  uint8_t* Release();

 private:
  I420Picture(MallocBytes block, int width, int height);

  MallocBytes block_;
  int width_ = 0;
  int height_ = 0;
};

// Converts the picture to 24 bits (B, G, R in memory, rows without gaps) into
// `destination`, which holds width x height x 3 bytes. False, with nothing
// written, for an empty view or a missing destination.
bool I420ToBGR24(const I420View& picture, uint8_t* destination);
