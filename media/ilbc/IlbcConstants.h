#pragma once
// Sizes shared by the iLBC encoder and decoder, and the two frame modes.

namespace ilbc {

constexpr int kLpcOrder = 10;
constexpr int kSubblockLength = 40;
constexpr int kMaxBlockLength = 240;
constexpr int kMaxSubblocks = 6;
constexpr int kMaxCodebookSubblocks = 4;  // 40-sample sub-blocks coded from the codebook
constexpr int kMaxLsfSets = 2;
constexpr int kLsfSplits = 3;
constexpr int kStateLength = 80;          // two sub-blocks hold the start state
constexpr int kMaxStateShortLength = 58;  // the part of it coded sample by sample
constexpr int kCodebookStages = 3;
constexpr int kCodebookMemory = 147;
constexpr int kShortCodebookMemory = 85;  // for the 22/23 samples that complete the start state
constexpr int kMaxBytesPerFrame = 50;

// The geometry of one frame length.
struct FrameMode {
  int frameMs;
  int blockLength;        // samples per frame
  int subblocks;          // 40-sample sub-blocks per frame
  int codebookSubblocks;  // sub-blocks outside the start state
  int lsfSets;            // LSF vectors sent per frame
  int stateShortLength;   // scalar-coded start-state samples
  int bytesPerFrame;
};

constexpr FrameMode kMode20Ms{20, 160, 4, 2, 1, 57, 38};
constexpr FrameMode kMode30Ms{30, 240, 6, 4, 2, 58, 50};

// The mode for 20 or 30 ms frames; null for any other length.
inline const FrameMode* FindFrameMode(int frameMs) {
  if (frameMs == 20) return &kMode20Ms;
  if (frameMs == 30) return &kMode30Ms;
  return nullptr;
}

}  // namespace ilbc
