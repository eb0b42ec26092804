#pragma once
// The message numbers already taken from one peer under one cipher: a number
// is fresh when it was never accepted and is not older than the window, as in
// SRTP. Numbers enter only once their message has proved itself, so a forged
// datagram cannot move the window.
//
// A number may also run ahead of the highest one only as far as its sender
// could have got since that one arrived. Media numbers are the sender's audio
// clock in milliseconds, and the signalling numbers under a call's key are
// handed out just above them, so one reach in milliseconds fits both: the
// time elapsed since the highest number arrived, an eighth more for a clock
// that runs fast or a prompt sent faster than real time, and a fixed margin
// for network jitter and for counters that other traffic moved on. A silence
// of any length is still bridged, because the reach grows with it.

#include <bitset>
#include <cstdint>

class ReplayWindow {
 public:
  // Media numbers are audio time stamps in milliseconds, about 60 apart: the
  // window lets a packet come about a second late.
  static constexpr uint32_t kSize = 1024;
  static constexpr int64_t kReachMarginMs = 3000;
  static constexpr int64_t kDriftShare = 8;  // reach grows by elapsed / 8 beyond elapsed

  bool IsFresh(uint32_t number) const;
  // Whether `number` is no further ahead of the highest than its sender could
  // be at `nowMs`; any number is within reach before the first one.
  bool IsWithinReach(uint32_t number, int64_t nowMs) const;
  void Accept(uint32_t number, int64_t nowMs);

  // The end of a media bundle, saved from a message whose earlier fragments
  // were lost, is taken once for its number, apart from the whole message:
  // fragments that were late, not lost, may still make the whole, which is
  // then taken too. A number whose whole was taken has no fresh tail.
  bool IsFreshTail(uint32_t number) const;
  void AcceptTail(uint32_t number, int64_t nowMs);

 private:
  // Moves the window up to `number` when it is the new highest.
  void Reach(uint32_t number, int64_t nowMs);

  // Bit i stands for highest_ - i.
  std::bitset<kSize> seen_;
  std::bitset<kSize> tailsSeen_;
  uint32_t highest_ = 0;
  int64_t highestArrivedMs_ = 0;
};
