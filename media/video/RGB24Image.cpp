#include "media/video/RGB24Image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/video/NearestSampling.h"

namespace {

constexpr int kBytesPerPixel = 3;

bool RegionFits(int rw, int rh, int dw, int dh, int x0, int y0) {
  if (rw <= 0 || rh <= 0 || x0 < 0 || y0 < 0) return false;
  // In 64 bits: the sums of outside numbers must not wrap.
  return static_cast<int64_t>(x0) + rw <= dw && static_cast<int64_t>(y0) + rh <= dh;
}

// Copies the source pixels at `offsets` of the source row `from` (of
// `fromBytes`) side by side into `row`. Pixels move as four bytes, the fourth
// of which the next pixel overwrites, except the last one and any whose fourth
// byte would lie past the source row: nothing is read or written outside.
void CopyColumns(const uint8_t* from, size_t fromBytes, const std::vector<size_t>& offsets, uint8_t* row) {
  const size_t last = offsets.size() - 1;
  for (size_t c = 0; c < last; ++c, row += kBytesPerPixel) {
    if (offsets[c] + 4 <= fromBytes)
      std::memcpy(row, from + offsets[c], 4);
    else
      std::memcpy(row, from + offsets[c], kBytesPerPixel);
  }
  std::memcpy(row, from + offsets[last], kBytesPerPixel);
}

}  // namespace

bool ScaleRGB24Region(const uint8_t* source, int sw, int sh, uint8_t* destination, int rw, int rh, int dw, int dh,
                      int x0, int y0) {
  if (source == nullptr || destination == nullptr || sw <= 0 || sh <= 0) return false;
  if (!RegionFits(rw, rh, dw, dh, x0, y0)) return false;
  const size_t sourceStride = static_cast<size_t>(sw) * kBytesPerPixel;
  const size_t destinationStride = static_cast<size_t>(dw) * kBytesPerPixel;
  const size_t rowBytes = static_cast<size_t>(rw) * kBytesPerPixel;
  // Every row picks the same source columns: work them out once.
  std::vector<size_t> columnOffsets(static_cast<size_t>(rw));
  for (int c = 0; c < rw; ++c) columnOffsets[c] = static_cast<size_t>(NearestSourceIndex(c, rw, sw)) * kBytesPerPixel;
  int previousSourceRow = -1;
  const uint8_t* previousRow = nullptr;
  for (int r = 0; r < rh; ++r) {
    const int sourceRow = NearestSourceIndex(r, rh, sh);
    uint8_t* row = destination + (y0 + r) * destinationStride + static_cast<size_t>(x0) * kBytesPerPixel;
    if (sourceRow == previousSourceRow) {
      // An enlarged picture repeats rows.
      std::memcpy(row, previousRow, rowBytes);
    } else {
      CopyColumns(source + sourceRow * sourceStride, sourceStride, columnOffsets, row);
    }
    previousSourceRow = sourceRow;
    previousRow = row;
  }
  return true;
}

bool ScaleRGB24(const uint8_t* source, int sw, int sh, uint8_t* destination, int dw, int dh) {
  return ScaleRGB24Region(source, sw, sh, destination, dw, dh, dw, dh, 0, 0);
}

bool CopyRGB24(const uint8_t* source, int width, int height, uint8_t* destination) {
  if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return false;
  std::memcpy(destination, source, static_cast<size_t>(width) * height * kBytesPerPixel);
  return true;
}
