#pragma once
// The files behind the video maps. The data folder may be shared with other
// users, so a map file is made owner-only and in a way that no link planted at
// its path can redirect.

#include <cstddef>
#include <cstdint>
#include <string>

// Creates `path` anew with `size` zero bytes, readable and writable by its
// owner only: the bytes go into a fresh temporary file beside it, which is then
// renamed over the path (a symbolic link there is replaced, never followed).
// Returns the new file's descriptor, or -1 with errno set; nothing is left
// behind on failure.
int CreateZeroedFile(const std::string& path, size_t size);

// Maps the whole file behind `descriptor` shared and read-write and reports its
// length in `size`. Null, with `size` 0, for an empty file or a failure. The
// descriptor may be closed afterwards; the mapping stays.
uint8_t* MapFile(int descriptor, size_t& size);
