#pragma once
// A byte buffer obtained with malloc, released with free when its holder goes.
// Buffers that leave a function with their ownership (decoded Base64, padded
// copies) travel in this form; `release()` hands them on to code that frees
// them itself.

#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};

using MallocBytes = std::unique_ptr<uint8_t[], FreeDeleter>;
