#pragma once
// Codes the excitation (LPC residual) of one frame.

#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Chooses and quantises the start state, then searches the codebook for the
// 22/23 samples that complete it, the sub-blocks after it and those before
// it, each against the excitation that the decoder will have rebuilt by then.
// Fills the start-state and codebook fields of `parameters` and writes that
// rebuilt excitation to `decoded`. `synthesis` and `weighting` hold the
// frame's sub-block filters.
void EncodeResidual(const float* residual, const FrameMode& mode, const LpcFilter* synthesis,
                    const LpcFilter* weighting, FrameParameters& parameters, float* decoded);

}  // namespace ilbc
