#pragma once
// Copies `width` x `height` 3-byte pixels from `source` to `destination`,
// exchanging the first and third byte of each: blue-green-red becomes
// red-green-blue and back. Source and destination may be the same buffer.
// Nothing happens when width x height is 0 or less, or a side is negative.

#include <cstdint>

void SwapRB24(const uint8_t* source, int width, int height, uint8_t* destination);
