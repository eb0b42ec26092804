#pragma once
// The numeric tables of the iLBC bitstream and of its decoder-side filters.
// Encoder and decoder must use the same values bit for bit.

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

// Split vector quantiser of the LSF vectors: coefficients 1-3, 4-6 and 7-10.
extern const float kLsfSplit1[64][3];
extern const float kLsfSplit2[128][3];
extern const float kLsfSplit3[128][4];
// The mean LSF vector, which stands in for the previous frame's LSFs at start.
extern const float kLsfMean[kLpcOrder];

// Start state: the quantised log10 of its largest magnitude (6 bits) and the
// levels of its 3-bit sample quantiser.
extern const float kStateMaxLog[64];
extern const float kStateLevels[8];

// Codebook gains of stage 1 (5 bits), 2 (4 bits) and 3 (3 bits).
extern const float kGainLevelsStage1[32];
extern const float kGainLevelsStage2[16];
extern const float kGainLevelsStage3[8];

// The FIR filter that builds the expanded half of each codebook; it is centred
// on its fifth tap.
constexpr int kExpansionFilterLength = 8;
extern const float kExpansionFilter[kExpansionFilterLength];

// Enhancer: four fractional-delay filters (0, 1/4, 1/2 and 3/4 sample) used to
// upsample by four, the centres of its eight 80-sample blocks, and the
// low-pass filter applied before halving the rate for the pitch search.
constexpr int kUpsamplingFactor = 4;
constexpr int kUpsamplingTaps = 7;
extern const float kUpsamplingFilters[kUpsamplingFactor][kUpsamplingTaps];
extern const float kEnhancerBlockCentres[8];
constexpr int kDownsamplingTaps = 7;
extern const float kDownsamplingFilter[kDownsamplingTaps];

// Second-order high-pass on the decoded speech (cut-off about 65 Hz):
// numerator b0..b2 and denominator 1, a1, a2.
extern const float kOutputHighPassZeros[3];
extern const float kOutputHighPassPoles[3];

}  // namespace ilbc
