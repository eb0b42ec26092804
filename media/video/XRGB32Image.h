#pragma once
// Pictures as the screen takes them: 32 bits a pixel, 0xFFRRGGBB in native
// byte order (B, G, R, 255 in memory on this platform), rows `stride` bytes
// apart.

#include <cstddef>
#include <cstdint>

// Scales the whole sw x sh 24-bit source (B, G, R in memory, rows without
// gaps) onto the whole dw x dh destination by the nearest-neighbour rule of
// ScaleRGB24 and widens each pixel to 32 bits, in one pass. False, with
// nothing written, for a missing buffer, a size that is not positive or a
// stride shorter than a row.
bool ScaleRGB24ToXRGB32(const uint8_t* source, int sw, int sh, uint8_t* destination, int dw, int dh, size_t stride);
