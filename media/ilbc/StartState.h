#pragma once
// The scalar-coded part of the start state (57 or 58 samples).

#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Scales the 3-bit levels by the decoded maximum and undoes the all-pass
// phase dispersion that the encoder applied, by filtering the time-reversed
// samples with the same all-pass filter (circular convolution). `filter` is
// the synthesis filter of the sub-block where the start state begins.
void ReconstructStartState(int scaleIndex, const int* stateIndices, const LpcFilter filter, int length, float* state);

}  // namespace ilbc
