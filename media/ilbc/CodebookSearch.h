#pragma once
// The encoder's search of the adaptive codebook for one target.

#include "media/ilbc/LsfCoding.h"

namespace ilbc {

// Finds the three codebook vectors and quantised gains whose sum best
// matches `target` (`length` samples: 22/23 or 40) in the perceptually
// weighted domain. `memory` holds the memoryLength decoded excitation samples
// that precede the target, in the target's time direction; `weighting` is the
// weighting filter of the target's sub-block. `codingIndex` counts the
// targets of a frame in coding order (0 for the 22/23 samples of the start
// state, 1-4 for the 40-sample sub-blocks): it sets how much of the codebook
// each stage may use, which the bitstream's field sizes rely on. Stage 1's
// gain is finally raised, where that brings the coded energy closer to the
// target's.
void SearchCodebook(const float* memory, int memoryLength, const float* target, int length, const LpcFilter weighting,
                    int codingIndex, int* cbIndices, int* gainIndices);

}  // namespace ilbc
