#pragma once
// Camera-like noise for 24-bit pictures: every byte moves by a random amount
// of at most kStrength levels either way, new for every picture. That is a
// standard deviation of about 14 levels in each colour, about what ffmpeg's
// noise filter at strength 12 gives once its noisy luma and chroma planes
// are turned into colours. Flat test pictures cost the encoder almost
// nothing; noisy ones make its rate control work as a camera's pictures do.
//
// A seeded generator of its own (xorshift64*, four bytes of noise a step)
// keeps it cheap enough for a capture thread at 30 pictures a second and
// makes a given seed give the same pictures every time.

#include <cstddef>
#include <cstdint>

class PictureNoise {
 public:
  static constexpr int kStrength = 24;

  explicit PictureNoise(uint64_t seed);

  // Adds noise to `bytes` bytes at `pixels`, clamped to 0..255.
  void AddTo(uint8_t* pixels, size_t bytes);

 private:
  uint64_t Next();

  uint64_t state_;
};
