#pragma once
// The bytes of a WAV file behind its canonical 44-byte header, taken as they
// are (the header is not read). The sound-file player's loader and the
// barge-in prompt reader share this rule.

#include <string>

// A file of 44 bytes or fewer gives false and leaves `*buffer` alone, with
// `*length` the size less 44 (0 when the file cannot be opened or read).
// Otherwise `*length` = size − 44 and `*buffer` becomes a malloc'ed buffer of
// length + 1 bytes holding those bytes; a buffer it held before is freed.
bool ReadBytesBehindWavHeader(const std::string& path, char** buffer, long* length);
