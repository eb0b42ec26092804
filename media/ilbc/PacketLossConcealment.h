#pragma once
// Concealment of lost frames: the last received excitation repeated at its
// pitch, mixed with noise cut from it by its periodicity, fading while the
// loss lasts, and filtered by the last received synthesis filter.

#include <cstdint>

#include "media/ilbc/LsfCoding.h"

namespace ilbc {

struct ConcealmentState {
  int lostInARow = 0;
  int lag = 120;             // pitch lag found when the current loss began
  float periodicity = 0.0f;  // 0..1, from the same search
  uint32_t noiseSeed = 777;
  LpcFilter lastFilter = {1.0f};
  float lastResidual[kMaxBlockLength] = {};  // the excitation of the previous frame
};

// Keeps what a later loss needs from a decoded frame.
void RememberDecodedFrame(ConcealmentState& state, const float* residual, const LpcFilter lastSubblockFilter,
                          int blockLength);

// Writes the excitation and the synthesis filter for a lost frame.
// `pitchLag` is the lag last estimated on the decoded signal;
// `previousFrameLost` continues the loss that began earlier.
void ConcealFrame(ConcealmentState& state, int pitchLag, bool previousFrameLost, int blockLength, float* residual,
                  LpcFilter filter);

constexpr int kShortestPitchLag = 20;

// The pitch lag (20 to 119) of the 80 samples that end at `signalEnd`; the
// 119 samples before them must be readable.
int PitchLagBefore(const float* signalEnd);

}  // namespace ilbc
