#pragma once
// Conversion from an LPC polynomial to line spectral frequencies.

#include "LsfCoding.h"

namespace ilbc {

// Writes the kLpcOrder LSFs of `a` (radians, rising) into `lsf`. They are
// found on a grid, to about 0.0008 cycles per sample, as encoder and decoder
// of other implementations find them.
void LpcToLsf(const LpcFilter a, float* lsf);

}  // namespace ilbc
