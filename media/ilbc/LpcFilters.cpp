#include "LpcFilters.h"

#include "IlbcTables.h"

namespace ilbc {

void SynthesisFilter(float* signal, int length, const LpcFilter a, float* memory) {
  float history[kLpcOrder + kMaxBlockLength];
  for (int i = 0; i < kLpcOrder; ++i) history[i] = memory[i];
  float* y = history + kLpcOrder;
  for (int n = 0; n < length; ++n) {
    float value = signal[n];
    for (int k = 1; k <= kLpcOrder; ++k) value -= a[k] * y[n - k];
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

void HighPassOutput(const float* input, int length, float* output, HighPassMemory& memory) {
  const float* b = kOutputHighPassZeros;
  const float* a = kOutputHighPassPoles;
  for (int n = 0; n < length; ++n) {
    float x = input[n];
    float y = b[0] * x;
    y += b[1] * memory.input[0];
    y += b[2] * memory.input[1];
    y -= a[1] * memory.output[0];
    y -= a[2] * memory.output[1];
    memory.input[1] = memory.input[0];
    memory.input[0] = x;
    memory.output[1] = memory.output[0];
    memory.output[0] = y;
    output[n] = y;
  }
}

}  // namespace ilbc
