#pragma once
// The sample bytes of a WAV file as the sound players take them.

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the bytes after the file's 44-byte header (the header itself is not
// read) into a new malloc'd buffer of `count` + 1 bytes, the last one 0. On
// success frees what `samples` held and hands the new buffer over; on any
// failure (no regular file, under 45 bytes, short read, no memory) returns
// false and leaves `samples` and `count` as they were.
bool ReadWavSamples(const std::string& path, uint8_t*& samples, size_t& count);
