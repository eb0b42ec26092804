#pragma once
// A copy of one block that the renderer wrote to the device, for the echo
// canceller's far end. The record owns its samples.

#include <cstdint>
#include <memory>

struct PlayedFrame {
  int16_t state = -1;  // -1 empty, 1 filled
  int32_t sampleCount = 0;
  std::unique_ptr<int16_t[]> samples;
  uint64_t sequence = 0;  // the renderer's `read` counter after the block's frames were taken
};
