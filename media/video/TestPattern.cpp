#include "media/video/TestPattern.h"

#include <cstring>

namespace {

constexpr int kBarCount = 8;
constexpr int kBarWidth = kTestPatternWidth / kBarCount;
constexpr int kBlockSize = 80;
constexpr int kBlockStepX = 6;
constexpr int kBlockStepY = 4;

struct Bgr {
  uint8_t b, g, r;
};

// White, yellow, cyan, green, magenta, red, blue, black at 75 %.
constexpr Bgr kBars[kBarCount] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                  {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};
constexpr Bgr kBlock = {128, 128, 128};

// The block wraps to the left edge horizontally, so its x changes on every
// frame, and bounces vertically.
int BlockX(uint64_t n) { return static_cast<int>(n * kBlockStepX % (kTestPatternWidth - kBlockSize + 1)); }

int BlockY(uint64_t n) {
  const uint64_t span = kTestPatternHeight - kBlockSize;
  const uint64_t travel = n * kBlockStepY % (2 * span);
  return static_cast<int>(travel <= span ? travel : 2 * span - travel);
}

void FillPixels(uint8_t* row, int count, Bgr colour) {
  for (int x = 0; x < count; ++x, row += 3) {
    row[0] = colour.b;
    row[1] = colour.g;
    row[2] = colour.r;
  }
}

constexpr size_t kStride = kTestPatternWidth * 3;

// The bars' pixels of columns x0 to x0 + count - 1 in one row.
void PaintBars(uint8_t* row, int x0, int count) {
  for (int x = x0; x < x0 + count; ++x) {
    const Bgr colour = kBars[x / kBarWidth];
    uint8_t* pixel = row + x * 3;
    pixel[0] = colour.b;
    pixel[1] = colour.g;
    pixel[2] = colour.r;
  }
}

void PaintBlock(uint64_t n, uint8_t* bgr) {
  const int x0 = BlockX(n);
  const int y0 = BlockY(n);
  for (int y = y0; y < y0 + kBlockSize; ++y) FillPixels(bgr + y * kStride + x0 * 3, kBlockSize, kBlock);
}

}  // namespace

void DrawTestPatternFrame(uint64_t n, uint8_t* bgr) {
  PaintBars(bgr, 0, kTestPatternWidth);
  for (int y = 1; y < kTestPatternHeight; ++y) std::memcpy(bgr + y * kStride, bgr, kStride);
  PaintBlock(n, bgr);
}

void MoveTestPatternBlock(uint64_t previous, uint64_t n, uint8_t* bgr) {
  const int x0 = BlockX(previous);
  const int y0 = BlockY(previous);
  for (int y = y0; y < y0 + kBlockSize; ++y) PaintBars(bgr + y * kStride, x0, kBlockSize);
  PaintBlock(n, bgr);
}
