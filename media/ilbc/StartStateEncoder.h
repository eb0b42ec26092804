#pragma once
// The encoder's start state: where it goes in the frame and the scalar
// quantisation of its 57 or 58 residual samples.

#include "media/ilbc/IlbcConstants.h"
#include "media/ilbc/LsfCoding.h"

namespace ilbc {

struct StartStatePosition {
  int startSubblock;  // 1-based: the state covers sub-blocks start-1 and start
  int stateFirst;     // 1: the scalar-coded samples open those two sub-blocks
};

// The two neighbouring sub-blocks of the frame's residual with the most
// energy (tapered at their edges, and favouring the middle of the frame),
// and the end of them whose 22/23 samples hold less energy, which is left
// to the codebook.
StartStatePosition ChooseStartState(const float* residual, const FrameMode& mode);

// Quantises the `length` residual samples at `residual`: the phase-dispersed
// samples are scaled by their quantised maximum (scaleIndex) and coded one by
// one with 3 bits in the perceptually weighted domain (stateIndices).
// `synthesis` and `weighting` point at the filters of the sub-block where the
// state begins; those of the next sub-block follow them.
void QuantizeStartState(const float* residual, int length, bool stateFirst, const LpcFilter* synthesis,
                        const LpcFilter* weighting, int& scaleIndex, int* stateIndices);

}  // namespace ilbc
