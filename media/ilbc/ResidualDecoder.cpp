#include "media/ilbc/ResidualDecoder.h"

#include <algorithm>

#include "media/ilbc/CodebookMemory.h"
#include "media/ilbc/CodebookVectors.h"
#include "media/ilbc/StartState.h"

namespace ilbc {
namespace {

// The 22/23 samples that complete the two start-state sub-blocks.
void DecodeShortBlock(const FrameParameters& p, const FrameMode& mode, int statePosition, float* residual) {
  int scalarLength = mode.stateShortLength;
  int shortLength = kStateLength - scalarLength;
  if (p.stateFirst) {
    CodebookMemory memory(residual + statePosition, scalarLength, false);
    ConstructExcitation(p.shortCbIndices, p.shortGainIndices, memory.Last(kShortCodebookMemory), kShortCodebookMemory,
                        shortLength, residual + statePosition + scalarLength);
  } else {
    CodebookMemory memory(residual + statePosition, scalarLength, true);
    float reversed[kStateLength];
    ConstructExcitation(p.shortCbIndices, p.shortGainIndices, memory.Last(kShortCodebookMemory), kShortCodebookMemory,
                        shortLength, reversed);
    for (int k = 0; k < shortLength; ++k) residual[statePosition - 1 - k] = reversed[k];
  }
}

}  // namespace

void DecodeResidual(const FrameParameters& p, const FrameMode& mode, const LpcFilter* filters, float* residual) {
  int start = p.startSubblock;
  int stateBegin = (start - 1) * kSubblockLength;
  int statePosition = stateBegin + (p.stateFirst ? 0 : kStateLength - mode.stateShortLength);
  ReconstructStartState(p.scaleIndex, p.stateIndices, filters[start - 1], mode.stateShortLength,
                        residual + statePosition);
  DecodeShortBlock(p, mode, statePosition, residual);

  int codebookBlock = 0;
  int forwardBlocks = mode.subblocks - start - 1;
  if (forwardBlocks > 0) {
    CodebookMemory memory(residual + stateBegin, kStateLength, false);
    for (int s = 0; s < forwardBlocks; ++s, ++codebookBlock) {
      float* target = residual + (start + 1 + s) * kSubblockLength;
      ConstructExcitation(p.cbIndices[codebookBlock], p.gainIndices[codebookBlock], memory.Last(kCodebookMemory),
                          kCodebookMemory, kSubblockLength, target);
      memory.Append(target);
    }
  }

  int backwardBlocks = start - 1;
  if (backwardBlocks > 0) {
    int known = std::min(kSubblockLength * (mode.subblocks + 1 - start), kCodebookMemory);
    CodebookMemory memory(residual + stateBegin, known, true);
    float reversed[kMaxBlockLength];
    for (int s = 0; s < backwardBlocks; ++s, ++codebookBlock) {
      float* target = reversed + s * kSubblockLength;
      ConstructExcitation(p.cbIndices[codebookBlock], p.gainIndices[codebookBlock], memory.Last(kCodebookMemory),
                          kCodebookMemory, kSubblockLength, target);
      memory.Append(target);
    }
    int length = backwardBlocks * kSubblockLength;
    for (int i = 0; i < length; ++i) residual[length - 1 - i] = reversed[i];
  }
}

}  // namespace ilbc
