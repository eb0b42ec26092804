#pragma once
// The linear filters of the encoder. Their sums run in the order other
// encoders use, so that near decisions come out the same and so does the
// bitstream.

#include "media/ilbc/LpcFilters.h"

namespace ilbc {

// Runs A(z) over `length` (at least kLpcOrder) samples. `memory` holds the
// last kLpcOrder input samples, oldest first, and is updated.
void AnalysisFilter(const float* input, int length, const LpcFilter a, float* output, float* memory);

// out[i] = in[i] * factor^i: widens the formant peaks of the filter.
void BandwidthExpand(const LpcFilter in, float factor, LpcFilter out);

}  // namespace ilbc
