#pragma once
// Reading an H.264 Annex-B byte stream: NAL units behind start codes
// (00 00 01 or 00 00 00 01), grouped into access units.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ByteRange {
  size_t offset;
  size_t size;
};

// The NAL units of the stream, start codes excluded, in order; bytes before
// the first start code are not part of any unit.
std::vector<ByteRange> SplitNalUnits(const uint8_t* data, size_t size);

// The access units of the stream, each with the start codes of its units. A
// new unit starts, once the current one holds a slice, at an access-unit
// delimiter, SEI, SPS or PPS, or at a slice whose first_mb_in_slice is 0.
std::vector<ByteRange> SplitAccessUnits(const uint8_t* data, size_t size);
