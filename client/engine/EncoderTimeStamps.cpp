#include "client/engine/EncoderTimeStamps.h"

#include <algorithm>

int64_t EncoderTimeStamps::Stamp(int64_t captureMs, int64_t passMs) {
  int64_t stamp = captureMs;
  if (started_ && captureMs == lastCaptureMs_)
    stamp = lastStamp_ + std::max<int64_t>(passMs - lastPassMs_, 1);
  else if (started_)
    stamp = std::max(captureMs, lastStamp_ + 1);
  started_ = true;
  lastCaptureMs_ = captureMs;
  lastPassMs_ = passMs;
  lastStamp_ = stamp;
  return stamp;
}
