#pragma once
// The quantisation indices of one iLBC frame and their packing into 38 or 50
// bytes. The bits of every index are spread over three sensitivity classes:
// all class-1 bits come first, then class 2, then class 3, and the last bit of
// the frame marks an empty frame.

#include <cstdint>

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

struct FrameParameters {
  int lsfIndices[kMaxLsfSets * kLsfSplits] = {};
  int startSubblock = 0;  // 1-based: the start state covers sub-blocks start-1 and start
  int stateFirst = 0;     // 1: the scalar-coded samples open the start state; 0: they close it
  int scaleIndex = 0;
  int stateIndices[kMaxStateShortLength] = {};
  // The 22/23 samples that complete the start state.
  int shortCbIndices[kCodebookStages] = {};
  int shortGainIndices[kCodebookStages] = {};
  // The 40-sample sub-blocks, in decoding order. Codebook indices count over
  // the whole codebook.
  int cbIndices[kMaxCodebookSubblocks][kCodebookStages] = {};
  int gainIndices[kMaxCodebookSubblocks][kCodebookStages] = {};
  int emptyFrame = 0;
};

// Reads the mode's bytesPerFrame bytes. Every index comes out within the range
// of its bit field.
FrameParameters UnpackFrame(const uint8_t* bytes, const FrameMode& mode);

// Writes the mode's bytesPerFrame bytes. Each index must fit its bit field;
// stages 2 and 3 of the first 40-sample sub-block must lie in the part of the
// codebook they can reach (0-43, 108-171, 236-255).
void PackFrame(const FrameParameters& parameters, const FrameMode& mode, uint8_t* bytes);

// A frame with a start position outside the frame, or marked empty, cannot be
// decoded and is concealed instead.
bool IsDecodable(const FrameParameters& parameters, const FrameMode& mode);

}  // namespace ilbc
