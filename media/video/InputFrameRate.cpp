#include "media/video/InputFrameRate.h"

#include <algorithm>
#include <cmath>

InputFrameRate::InputFrameRate(float rate, float maximumRate) : rate_(rate), maximumRate_(maximumRate) {}

bool InputFrameRate::Add(int64_t timeStampMs) {
  if (!stamps_.empty() && (timeStampMs <= stamps_.back() || timeStampMs - stamps_.back() > kPauseMs))
    stamps_.clear();
  stamps_.push_back(timeStampMs);
  if (stamps_.size() > kWindowPictures) stamps_.pop_front();
  if (stamps_.size() < 2) return false;

  const double spanMs = static_cast<double>(stamps_.back() - stamps_.front());
  const double measured = static_cast<double>(stamps_.size() - 1) * 1000.0 / spanMs;
  const float rate = static_cast<float>(std::clamp(measured, double{kMinimumRate}, double{maximumRate_}));
  if (std::fabs(rate - rate_) <= rate_ * kChangeRatio) return false;
  rate_ = rate;
  return true;
}
