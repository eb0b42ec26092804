#pragma once
// The codebook memory of the excitation loop: the last kCodebookMemory
// excitation samples before the next target, in the target's time direction.

#include <algorithm>

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

// A codebook memory that ends with `count` samples taken forward from
// `samples`, or backward when `reversed`; earlier samples are zero.
class CodebookMemory {
 public:
  CodebookMemory(const float* samples, int count, bool reversed) {
    std::fill(samples_, samples_ + kCodebookMemory - count, 0.0f);
    for (int k = 0; k < count; ++k) {
      samples_[reversed ? kCodebookMemory - 1 - k : kCodebookMemory - count + k] = samples[k];
    }
  }
  const float* Last(int length) const { return samples_ + kCodebookMemory - length; }
  void Append(const float* block) {
    std::copy(samples_ + kSubblockLength, samples_ + kCodebookMemory, samples_);
    std::copy(block, block + kSubblockLength, samples_ + kCodebookMemory - kSubblockLength);
  }

 private:
  float samples_[kCodebookMemory];
};

}  // namespace ilbc
