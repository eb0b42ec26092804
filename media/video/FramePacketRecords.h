#pragma once
// A file of received video frame packets, as the receive tool and the fuzz
// target read it: records of a big-endian u32 length followed by that many
// bytes (one frame packet: big-endian u16 width, u16 height, then one H.264
// access unit).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video/AnnexB.h"

// The records' bytes (length prefix excluded), in order. A record whose
// length runs past the end, or a length prefix cut short, ends the list and
// clears `complete`.
std::vector<ByteRange> SplitFramePacketRecords(const uint8_t* data, size_t size, bool* complete);
