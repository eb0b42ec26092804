#include "media/ilbc/StartState.h"

#include <cmath>

#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LpcFilters.h"

namespace ilbc {

void ReconstructStartState(int scaleIndex, const int* stateIndices, const LpcFilter filter, int length, float* state) {
  float maximum = static_cast<float>(std::pow(10.0, static_cast<double>(kStateMaxLog[scaleIndex]))) / 4.5f;

  // The all-pass filter: the synthesis polynomial over its own mirror image.
  LpcFilter mirrored;
  for (int k = 0; k <= kLpcOrder; ++k) mirrored[k] = filter[kLpcOrder - k];

  float reversed[2 * kMaxStateShortLength] = {};
  for (int k = 0; k < length; ++k) reversed[k] = maximum * kStateLevels[stateIndices[length - 1 - k]];
  float filtered[2 * kMaxStateShortLength];
  ZeroPoleFilter(reversed, 2 * length, mirrored, filter, filtered);
  // Folding the tail back onto the block makes the convolution circular.
  for (int k = 0; k < length; ++k) state[k] = filtered[length - 1 - k] + filtered[2 * length - 1 - k];
}

}  // namespace ilbc
