#pragma once
// Echo cancellation of a recorded pair of signals, for the echo-cancel tool,
// the tests and the benchmark: the far end is handed to the module block by
// block as the renderer thread does, and after each block the matching
// captured chunk of the near end goes through the module as the capture
// thread does. Samples are 8000 Hz mono 16-bit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/audio/AudioEchoCancelModule.h"

// The renderer's played blocks and the capture thread's chunks.
constexpr int kEchoBlockSamples = 480;

// The near end after the module: chunk by chunk, each right after the far
// end's block of the same place. A far end shorter than the near end is
// played out with silence; a last near-end chunk of less than a block is
// left as it is.
std::vector<int16_t> CancelEchoOffline(AudioEchoCancelModule& module, const std::vector<int16_t>& farEnd,
                                       const std::vector<int16_t>& nearEnd);

// How much quieter `out` is than `nearEnd`, in dB, over the samples from
// `fromSample` on that both hold: the echo return loss enhancement when the
// near end holds only echo. Infinite when `out` is silent there; not a
// number when `nearEnd` is.
double EchoReturnLossEnhancementDb(const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& out,
                                   size_t fromSample);
