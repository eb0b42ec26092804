#include "media/ilbc/LpcFilters.h"

#include <algorithm>

namespace ilbc {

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

void SynthesisFilter(float* signal, int length, const LpcFilter a, float* memory) {
  float history[kLpcOrder + kMaxBlockLength];
  float* y = history + kLpcOrder;
  std::copy(memory, memory + kLpcOrder, history);
  std::copy(signal, signal + length, y);
  AllPoleFilter(y, length, a);
  std::copy(y, y + length, signal);
  std::copy(y + length - kLpcOrder, y + length, memory);
}

void ZeroPoleFilter(const float* input, int length, const LpcFilter numerator, const LpcFilter denominator,
                    float* output) {
  for (int n = 0; n < length; ++n) {
    float value = numerator[0] * input[n];
    for (int k = 1; k <= kLpcOrder && k <= n; ++k) value += numerator[k] * input[n - k];
    output[n] = value;
  }
  for (int n = 0; n < length; ++n) {
    float value = output[n];
    for (int k = 1; k <= kLpcOrder && k <= n; ++k) value -= denominator[k] * output[n - k];
    output[n] = value;
  }
}

void HighPassFilter(const float* zeros, const float* poles, const float* input, int length, float* output,
                    HighPassMemory& memory) {
  float x1 = memory.input[0];
  float x2 = memory.input[1];
  float y1 = memory.output[0];
  float y2 = memory.output[1];
  for (int n = 0; n < length; ++n) {
    float x = input[n];
    float y = zeros[0] * x;
    y += zeros[1] * x1;
    y += zeros[2] * x2;
    y -= poles[1] * y1;
    y -= poles[2] * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    output[n] = y;
  }
  memory = {{x1, x2}, {y1, y2}};
}

}  // namespace ilbc
