#include "LpcFilters.h"

namespace ilbc {

void SynthesisFilter(float* signal, int length, const LpcFilter a, float* memory) {
  float history[kLpcOrder + kMaxBlockLength];
  for (int i = 0; i < kLpcOrder; ++i) history[i] = memory[i];
  float* y = history + kLpcOrder;
  // The oldest term goes first: each output then waits only for the product
  // with the one just before it, and successive samples overlap.
  for (int n = 0; n < length; ++n) {
    float value = signal[n];
    for (int k = kLpcOrder; k >= 1; --k) value -= a[k] * y[n - k];
    y[n] = value;
    signal[n] = value;
  }
  for (int i = 0; i < kLpcOrder; ++i) memory[i] = y[length - kLpcOrder + i];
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
