#include "EncoderFilters.h"

#include <algorithm>

#include "EncoderTables.h"

namespace ilbc {

void HighPassInput(const float* input, int length, float* output, HighPassMemory& memory) {
  const float* b = kInputHighPassZeros;
  const float* a = kInputHighPassPoles;
  for (int n = 0; n < length; ++n) {
    float x = input[n];
    float y = b[0] * x + b[1] * memory.input[0] + b[2] * memory.input[1];
    y = y - a[1] * memory.output[0] - a[2] * memory.output[1];
    memory.input[1] = memory.input[0];
    memory.input[0] = x;
    memory.output[1] = memory.output[0];
    memory.output[0] = y;
    output[n] = y;
  }
}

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

void AllPoleFilter(float* signal, int length, const LpcFilter a) {
  // A copy of the coefficients that the writes to `signal` cannot touch,
  // so that they stay in registers.
  LpcFilter c;
  std::copy(a, a + kLpcOrder + 1, c);
  for (int n = 0; n < length; ++n) {
    float value = signal[n];
    for (int k = 1; k <= kLpcOrder; ++k) value -= c[k] * signal[n - k];
    signal[n] = value;
  }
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
