#pragma once
// The encoder's LPC analysis: from the high-passed input speech to the
// unquantised LSF vectors of each frame.

#include "media/ilbc/IlbcConstants.h"
#include "media/ilbc/LsfCoding.h"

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

}  // namespace ilbc
