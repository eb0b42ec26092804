#include "media/ilbc/PcmSample.h"

#include <cmath>

namespace ilbc {

int16_t ToPcmSample(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return static_cast<int16_t>(value);
}

}  // namespace ilbc
