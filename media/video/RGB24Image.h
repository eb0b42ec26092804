#pragma once
// Nearest-neighbour scaling and copying of 24-bit frames (3 bytes per pixel,
// rows top to bottom without gaps).

#include <cstdint>

// Scales the whole sw x sh source into the rw x rh rectangle of the
// destination whose top-left pixel is (x0, y0); the destination is dw x dh
// pixels. Returns false and writes nothing when a buffer is missing, a size
// is not positive or the rectangle does not lie inside the destination.
bool ScaleRGB24Region(const uint8_t* source, int sw, int sh, uint8_t* destination, int rw, int rh, int dw, int dh,
                      int x0, int y0);
// Scales the whole source onto the whole dw x dh destination.
bool ScaleRGB24(const uint8_t* source, int sw, int sh, uint8_t* destination, int dw, int dh);
// Copies width x height x 3 bytes; false for a missing buffer or an empty size.
bool CopyRGB24(const uint8_t* source, int width, int height, uint8_t* destination);
