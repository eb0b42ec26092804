#pragma once
// The rate at which pictures reach the encoder, measured from their time
// stamps, and when the encoder should be told of a new one.
//
// OpenH264 in bit-rate mode gives every picture its share of the bit rate at
// the frame rate it was told, whatever the time stamps say: a camera that
// delivers fewer pictures than that would get only part of the bit rate, and
// the encoder's rate control would skip pictures to stay within it.
//
// The rate is measured over the last few pictures, so that it follows a
// camera that slows down in the dark. A stamp that does not move on, or one
// after a pause, starts the measurement afresh: a caller without stamps
// keeps the rate it began with.

#include <cstddef>
#include <cstdint>
#include <deque>

class InputFrameRate {
 public:
  // The encoder is never told less than this (OpenH264's own lower limit).
  static constexpr float kMinimumRate = 1.0f;
  // A gap longer than this between two pictures is a pause, not a rate.
  static constexpr int64_t kPauseMs = 1000;
  // How many of the latest pictures the rate is measured over.
  static constexpr size_t kWindowPictures = 9;
  // A measured rate this far off (relatively) from the told one is told.
  static constexpr float kChangeRatio = 0.1f;

  // `rate`: the rate the encoder starts with; `maximumRate`: the highest it is
  // ever told.
  InputFrameRate(float rate, float maximumRate);

  // A picture stamped `timeStampMs` (milliseconds); true when the encoder
  // should now be told Rate().
  bool Add(int64_t timeStampMs);
  // The rate the encoder was last told.
  float Rate() const { return rate_; }

 private:
  float rate_;
  float maximumRate_;
  std::deque<int64_t> stamps_;  // the window, oldest first
};
