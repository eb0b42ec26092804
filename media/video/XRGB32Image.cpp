#include "media/video/XRGB32Image.h"

#include <cstring>
#include <vector>

#include "media/video/NearestSampling.h"

namespace {

constexpr size_t kSourceBytesPerPixel = 3;
constexpr size_t kBytesPerPixel = 4;

constexpr uint32_t kOpaque = 0xFF000000u;

// Widens the source pixels at `offsets` of the row `from` side by side into
// `row`. A pixel is read as four bytes (blue, green, red and one byte of the
// next pixel, which the opaque top byte replaces) unless that fourth byte
// would lie past the `readable` bytes from the row's start.
void WidenColumns(const uint8_t* from, size_t readable, const std::vector<size_t>& offsets, uint8_t* row) {
  for (size_t c = 0; c < offsets.size(); ++c, row += kBytesPerPixel) {
    uint32_t value = 0;
    if (offsets[c] + 4 <= readable) {
      std::memcpy(&value, from + offsets[c], 4);
      value |= kOpaque;
    } else {
      const uint8_t* bgr = from + offsets[c];
      value = kOpaque | uint32_t{bgr[2]} << 16 | uint32_t{bgr[1]} << 8 | uint32_t{bgr[0]};
    }
    std::memcpy(row, &value, kBytesPerPixel);
  }
}

}  // namespace

bool ScaleRGB24ToXRGB32(const uint8_t* source, int sw, int sh, uint8_t* destination, int dw, int dh, size_t stride) {
  if (source == nullptr || destination == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  const size_t rowBytes = static_cast<size_t>(dw) * kBytesPerPixel;
  if (stride < rowBytes) return false;
  const size_t sourceStride = static_cast<size_t>(sw) * kSourceBytesPerPixel;
  const size_t sourceBytes = sourceStride * static_cast<size_t>(sh);
  // Every row picks the same source columns: work them out once.
  std::vector<size_t> columnOffsets(static_cast<size_t>(dw));
  for (int c = 0; c < dw; ++c)
    columnOffsets[c] = static_cast<size_t>(NearestSourceIndex(c, dw, sw)) * kSourceBytesPerPixel;
  int previousSourceRow = -1;
  const uint8_t* previousRow = nullptr;
  for (int r = 0; r < dh; ++r) {
    uint8_t* row = destination + static_cast<size_t>(r) * stride;
    const int sourceRow = NearestSourceIndex(r, dh, sh);
    if (sourceRow == previousSourceRow) {
      // An enlarged picture repeats rows.
      std::memcpy(row, previousRow, rowBytes);
    } else {
      const size_t rowStart = static_cast<size_t>(sourceRow) * sourceStride;
      WidenColumns(source + rowStart, sourceBytes - rowStart, columnOffsets, row);
    }
    previousSourceRow = sourceRow;
    previousRow = row;
  }
  return true;
}
