#include "media/ilbc/ResidualEncoder.h"

#include <algorithm>

#include "media/ilbc/CodebookMemory.h"
#include "media/ilbc/CodebookSearch.h"
#include "media/ilbc/CodebookVectors.h"
#include "media/ilbc/StartState.h"
#include "media/ilbc/StartStateEncoder.h"

namespace ilbc {
namespace {

// Searches one target against `memory` and appends what the decoder will
// rebuild from the chosen indices to `decoded`.
void CodeTarget(const float* target, int length, const CodebookMemory& memory, int memoryLength,
                const LpcFilter weighting, int codingIndex, int* cbIndices, int* gainIndices, float* decoded) {
  SearchCodebook(memory.Last(memoryLength), memoryLength, target, length, weighting, codingIndex, cbIndices,
                 gainIndices);
  ConstructExcitation(cbIndices, gainIndices, memory.Last(memoryLength), memoryLength, length, decoded);
}

// The 22/23 samples that complete the start state: after the scalar-coded
// part, or before it in reversed time.
void EncodeShortBlock(const float* residual, const FrameMode& mode, const LpcFilter* weighting, int statePosition,
                      FrameParameters& p, float* decoded) {
  int scalarLength = mode.stateShortLength;
  int shortLength = kStateLength - scalarLength;
  int stateSubblock = p.startSubblock - 1;
  if (p.stateFirst) {
    CodebookMemory memory(decoded + statePosition, scalarLength, false);
    int target = statePosition + scalarLength;
    CodeTarget(residual + target, shortLength, memory, kShortCodebookMemory, weighting[stateSubblock + 1], 0,
               p.shortCbIndices, p.shortGainIndices, decoded + target);
  } else {
    CodebookMemory memory(decoded + statePosition, scalarLength, true);
    float target[kStateLength];
    for (int k = 0; k < shortLength; ++k) target[k] = residual[statePosition - 1 - k];
    float rebuilt[kStateLength];
    CodeTarget(target, shortLength, memory, kShortCodebookMemory, weighting[stateSubblock], 0, p.shortCbIndices,
               p.shortGainIndices, rebuilt);
    for (int k = 0; k < shortLength; ++k) decoded[statePosition - 1 - k] = rebuilt[k];
  }
}

}  // namespace

void EncodeResidual(const float* residual, const FrameMode& mode, const LpcFilter* synthesis,
                    const LpcFilter* weighting, FrameParameters& p, float* decoded) {
  StartStatePosition position = ChooseStartState(residual, mode);
  p.startSubblock = position.startSubblock;
  p.stateFirst = position.stateFirst;
  int start = p.startSubblock;
  int stateBegin = (start - 1) * kSubblockLength;
  int statePosition = stateBegin + (p.stateFirst ? 0 : kStateLength - mode.stateShortLength);
  QuantizeStartState(residual + statePosition, mode.stateShortLength, p.stateFirst, synthesis + start - 1,
                     weighting + start - 1, p.scaleIndex, p.stateIndices);
  ReconstructStartState(p.scaleIndex, p.stateIndices, synthesis[start - 1], mode.stateShortLength,
                        decoded + statePosition);
  EncodeShortBlock(residual, mode, weighting, statePosition, p, decoded);

  int codebookBlock = 0;
  int forwardBlocks = mode.subblocks - start - 1;
  if (forwardBlocks > 0) {
    CodebookMemory memory(decoded + stateBegin, kStateLength, false);
    for (int s = 0; s < forwardBlocks; ++s, ++codebookBlock) {
      int subblock = start + 1 + s;
      float* rebuilt = decoded + subblock * kSubblockLength;
      CodeTarget(residual + subblock * kSubblockLength, kSubblockLength, memory, kCodebookMemory, weighting[subblock],
                 codebookBlock + 1, p.cbIndices[codebookBlock], p.gainIndices[codebookBlock], rebuilt);
      memory.Append(rebuilt);
    }
  }

  int backwardBlocks = start - 1;
  if (backwardBlocks > 0) {
    int length = backwardBlocks * kSubblockLength;
    float reversedTarget[kMaxBlockLength];
    for (int i = 0; i < length; ++i) reversedTarget[i] = residual[length - 1 - i];
    int known = std::min(kSubblockLength * (mode.subblocks + 1 - start), kCodebookMemory);
    CodebookMemory memory(decoded + stateBegin, known, true);
    float reversed[kMaxBlockLength];
    for (int s = 0; s < backwardBlocks; ++s, ++codebookBlock) {
      float* rebuilt = reversed + s * kSubblockLength;
      CodeTarget(reversedTarget + s * kSubblockLength, kSubblockLength, memory, kCodebookMemory,
                 weighting[start - 2 - s], codebookBlock + 1, p.cbIndices[codebookBlock], p.gainIndices[codebookBlock],
                 rebuilt);
      memory.Append(rebuilt);
    }
    for (int i = 0; i < length; ++i) decoded[length - 1 - i] = reversed[i];
  }
}

}  // namespace ilbc
