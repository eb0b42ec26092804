#pragma once
// The bytes the process's heap holds in allocations right now, as the
// allocator itself counts them (the sanitizer's allocator in sanitizer
// builds): memory tests measure what the code really keeps, not what it says.

#include <cstddef>

size_t HeapBytesInUse();
