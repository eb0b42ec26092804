#pragma once
// The linear filters that encoder and decoder share.

#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Runs 1/A(z) over signal[0..length-1] in place; signal[-kLpcOrder..-1] hold
// the outputs before it. Each sum starts with the output just before, as
// other coders of this format do: the encoder's bitstream and the decoder's
// rounding follow theirs.
void AllPoleFilter(float* signal, int length, const LpcFilter a);

// AllPoleFilter over `length` samples in place with the outputs before it
// kept apart: `memory` holds the last kLpcOrder outputs (oldest first) and is
// updated.
void SynthesisFilter(float* signal, int length, const LpcFilter a, float* memory);

// output = input filtered by numerator(z) / denominator(z), both of order
// kLpcOrder, starting from rest. `output` must not overlap `input`.
void ZeroPoleFilter(const float* input, int length, const LpcFilter numerator, const LpcFilter denominator,
                    float* output);

// The second-order high-pass filters on the encoder's input and on the
// decoded speech: numerator zeros[0..2], denominator 1, poles[1], poles[2].
// `memory` holds two inputs and two outputs and starts as zeros.
struct HighPassMemory {
  float input[2] = {};
  float output[2] = {};
};
void HighPassFilter(const float* zeros, const float* poles, const float* input, int length, float* output,
                    HighPassMemory& memory);

}  // namespace ilbc
