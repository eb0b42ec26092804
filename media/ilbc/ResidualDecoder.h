#pragma once
// Rebuilds the excitation (LPC residual) of one frame from its indices.

#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Decodes the start state, then the sub-blocks after it in time, then those
// before it (time-reversed, so that each target still follows its codebook
// memory). `parameters` must be decodable; `filters` are the frame's
// sub-block synthesis filters.
void DecodeResidual(const FrameParameters& parameters, const FrameMode& mode, const LpcFilter* filters,
                    float* residual);

}  // namespace ilbc
