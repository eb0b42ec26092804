#pragma once
// Decoded speech as the audio engine stores it.

#include <cstdint>

namespace ilbc {

// A decoded sample clamped to the 16-bit range and truncated toward zero;
// not-a-number becomes 0.
int16_t ToPcmSample(float value);

}  // namespace ilbc
