#pragma once
// The encoder's LPC analysis: from the high-passed input speech to the
// unquantised LSF vectors of each frame, and the filters built around it.

#include "IlbcConstants.h"
#include "LsfCoding.h"

namespace ilbc {

// Speech the analysis windows look back on: the 60 samples before a 30 ms
// frame, the 80 before a 20 ms frame. It starts as silence.
constexpr int kLpcLookback = 60;
struct LpcAnalysisState {
  float speech[kLpcLookback + kMaxBlockLength] = {};
};

// Takes in one frame and writes mode.lsfSets LSF vectors into `lsf`: for
// 30 ms frames one centred on the second sub-block and one on the fifth, for
// 20 ms frames one on the third.
void AnalyzeFrame(LpcAnalysisState& state, const float* frame, const FrameMode& mode, float* lsf);

// out[i] = in[i] * factor^i: widens the formant peaks of the filter.
void BandwidthExpand(const LpcFilter in, float factor, LpcFilter out);

// Runs A(z) over `length` (at least kLpcOrder) samples. `memory` holds the
// last kLpcOrder input samples, oldest first, and is updated.
void AnalysisFilter(const float* input, int length, const LpcFilter a, float* output, float* memory);

}  // namespace ilbc
