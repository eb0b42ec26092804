#pragma once
// The nearest-neighbour rule that every scaling of a 24-bit picture follows,
// so that one picture scaled by different paths gives the same pixels.

#include <algorithm>

// The source index that covers position `at` of `regionLength`, by the ratio
// region / source in double precision.
inline int NearestSourceIndex(int at, int regionLength, int sourceLength) {
  const int index = static_cast<int>(at / (static_cast<double>(regionLength) / sourceLength));
  return std::min(index, sourceLength - 1);
}
