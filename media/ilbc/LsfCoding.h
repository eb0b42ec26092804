#pragma once
// Line spectral frequencies (radians, 0 to pi): dequantisation, the stability
// check, interpolation over the sub-blocks and conversion to LPC filters.
// Encoder and decoder run the same steps on the quantised LSFs.

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

// One LPC polynomial A(z) = 1 + a1 z^-1 + ... + a10 z^-10, a[0] = 1.
using LpcFilter = float[kLpcOrder + 1];

// Looks up `sets` LSF vectors from their split indices (three per vector).
void DequantizeLsf(const int* indices, int sets, float* lsf);

// Moves neighbouring LSFs apart (at least about 50 Hz) and into the open band,
// for each of `sets` consecutive vectors, so that the synthesis filters are
// stable.
void StabilizeLsf(float* lsf, int sets);

// out = weight * from + (1 - weight) * to.
void InterpolateLsf(const float* from, const float* to, float weight, float* out);

void LsfToLpc(const float* lsf, LpcFilter lpc);

// The synthesis filter of each sub-block from the previous frame's last LSF
// vector and this frame's one or two vectors.
void SubblockFiltersFromLsf(const float* previousLsf, const float* lsf, const FrameMode& mode, LpcFilter* filters);

}  // namespace ilbc
