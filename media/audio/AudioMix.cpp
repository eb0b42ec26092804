#include "media/audio/AudioMix.h"

#include <algorithm>

namespace {

constexpr int kMixLimit = 32767;

}  // namespace

void MixAdd(const int16_t* a, const int16_t* b, int16_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    destination[i] = static_cast<int16_t>(std::clamp(int{a[i]} + int{b[i]}, -kMixLimit, kMixLimit));
  }
}
