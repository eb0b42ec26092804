#pragma once
// The decoder's enhancer: it makes voiced excitation more periodic by
// blending each 80-sample block with its pitch-synchronous neighbours, three
// periods back and three ahead, while keeping the change within 5% of the
// block's energy. It looks ahead, so its output lags its input by 40 samples
// in 20 ms frames and by 80 in 30 ms frames.

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

constexpr int kEnhancerBlock = 80;
constexpr int kEnhancerHistoryBlocks = 8;

struct EnhancerState {
  float history[kEnhancerHistoryBlocks * kEnhancerBlock] = {};  // unenhanced excitation, newest last
  float pitch[kEnhancerHistoryBlocks] = {40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f};  // per block
};

// Takes one frame of excitation and writes one frame of enhanced, delayed
// excitation. After a concealed frame the concealed look-ahead still to be
// output is first blended into the new frame. Returns the pitch lag (20 to
// 118) estimated at the end of the new frame.
int EnhanceFrame(EnhancerState& state, const FrameMode& mode, const float* residual, bool previousFrameConcealed,
                 float* enhanced);

}  // namespace ilbc
