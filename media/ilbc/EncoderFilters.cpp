#include "media/ilbc/EncoderFilters.h"

#include <algorithm>

namespace ilbc {

void AnalysisFilter(const float* input, int length, const LpcFilter a, float* output, float* memory) {
  for (int n = 0; n < length; ++n) {
    float value = 0.0f;
    for (int k = 0; k <= kLpcOrder; ++k) {
      float sample = n >= k ? input[n - k] : memory[kLpcOrder + n - k];
      value += a[k] * sample;
    }
    output[n] = value;
  }
  std::copy(input + length - kLpcOrder, input + length, memory);
}

void BandwidthExpand(const LpcFilter in, float factor, LpcFilter out) {
  out[0] = in[0];
  float weight = factor;
  for (int i = 1; i <= kLpcOrder; ++i) {
    out[i] = weight * in[i];
    weight *= factor;
  }
}

}  // namespace ilbc
