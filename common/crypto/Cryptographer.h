#pragma once
// Process-wide set-up of the cryptography and the one source of random bytes
// for keys, initialisation vectors and secrets.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Cryptographer {

// Prepares the cipher implementation once; called before other threads use it.
void Init();

// Fills the buffer from the secure generator, retrying for about five seconds
// (100 more attempts, 50 ms apart). False for a null buffer or when every
// attempt failed: the buffer must then not be used.
bool GenerateRandBytes(uint8_t* buffer, size_t length);

// The retry rule of GenerateRandBytes over any source and pause.
using RandomSource = std::function<bool(uint8_t* buffer, size_t length)>;
bool FillWithRetries(const RandomSource& source, const std::function<void()>& pause, uint8_t* buffer,
                     size_t length);

// Every operation works on its caller's objects, so the agent's lock around
// its cryptographic work takes nothing.
inline void CreateLock() {}
inline bool Lock() { return true; }
inline void Unlock() {}
inline void DestroyLock() {}

}  // namespace Cryptographer
