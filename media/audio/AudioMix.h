#pragma once
// Adding the frames of several senders into one.

#include <cstdint>

// destination[i] = a[i] + b[i] for the first `count` samples, clamped to
// -32767..32767 (a symmetric range: the lowest 16-bit value is never made).
// The destination may be either source.
void MixAdd(const int16_t* a, const int16_t* b, int16_t* destination, int count);
