#pragma once
// "Now" for records that age in whole seconds of the system clock.

#include <cstdint>
#include <ctime>

inline int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
