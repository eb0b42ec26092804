#include "media/video/PictureNoise.h"

namespace {

constexpr int kLevels = 2 * PictureNoise::kStrength + 1;

// Sixteen random bits scaled to -kStrength..kStrength: eight would leave
// the mean a tenth of a level low.
int Offset(uint64_t bits) { return static_cast<int>(((bits & 0xFFFF) * kLevels) >> 16) - PictureNoise::kStrength; }

uint8_t Clamped(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

// xorshift64* must not start from 0.
PictureNoise::PictureNoise(uint64_t seed) : state_(seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}

uint64_t PictureNoise::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

void PictureNoise::AddTo(uint8_t* pixels, size_t bytes) {
  size_t i = 0;
  while (i < bytes) {
    uint64_t bits = Next();
    for (int k = 0; k < 4 && i < bytes; ++k, ++i, bits >>= 16) pixels[i] = Clamped(pixels[i] + Offset(bits));
  }
}
