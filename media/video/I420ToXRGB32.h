#pragma once
// A decoded picture on its way to the screen: scaled from its I420 planes to
// the size it is shown at and converted to the screen's 32 bits (see
// XRGB32Image.h) in one step, without a full-size copy in between. The
// scaled planes, of the shown size, are kept from one picture to the next.
//
// Scaling takes one source pixel for each shown one, unfiltered, as the 24-bit
// scalings do, though libyuv takes the pixel under the middle of the area a
// shown pixel covers rather than under its first corner: the geometry is the
// same, a sample may lie one source pixel further. A picture already at the
// shown size is only converted.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video/I420Picture.h"

class I420ToXRGB32 {
 public:
  // Writes the whole picture onto the width x height destination, whose rows
  // are `stride` bytes apart. False, with nothing written, for an empty
  // picture, a missing destination, a size that is not positive or a stride
  // shorter than a row.
  bool Write(const I420View& picture, uint8_t* destination, int width, int height, size_t stride);

 private:
  // The planes at the shown size; null when memory cannot be had.
  const I420View* Scaled(const I420View& picture, int width, int height);

  std::vector<uint8_t> scaled_;
  I420View scaledView_;
};
