#pragma once
// The message numbers already taken from one peer under one cipher: a number
// is fresh when it was never accepted and is not older than the window, as in
// SRTP. Numbers enter only once their message has proved itself, so a forged
// datagram cannot move the window.

#include <bitset>
#include <cstdint>

class ReplayWindow {
 public:
  // Media numbers are audio time stamps in milliseconds, about 60 apart: the
  // window lets a packet come about a second late.
  static constexpr uint32_t kSize = 1024;

  bool IsFresh(uint32_t number) const;
  void Accept(uint32_t number);

 private:
  // Bit i stands for highest_ - i.
  std::bitset<kSize> seen_;
  uint32_t highest_ = 0;
};
