#pragma once
// Conversion from an LPC polynomial to line spectral frequencies.

#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Writes the kLpcOrder LSFs of `a` (radians, rising) into `lsf`. They are
// found on a fixed frequency grid, to about 0.0008 cycles per sample; other
// encoders use the same grid, so the quantiser sees the same values.
void LpcToLsf(const LpcFilter a, float* lsf);

}  // namespace ilbc
