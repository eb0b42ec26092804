#pragma once
// The media an older sender writes, for a test peer in a call: the legacy
// forms (5: an audio packet with the 3-byte header, 7: the video payload,
// 9: their bundle) and an audio packet sent alone (10). Its audio is a
// continuous tone coded as a sender's engine codes it (two 30 ms frames a
// packet with one redundancy block), its video a stream of our encoder's
// pictures, one a message that carries video.

#include <cstdint>
#include <vector>

#include "media/audio/AudioFrameSlot.h"
#include "media/audio/SpeechCodec.h"

class LegacyMedia {
 public:
  using Bytes = std::vector<uint8_t>;

  static constexpr uint32_t kPacketMs = 60;

  explicit LegacyMedia(double toneHz);

  // The next message of `datatype` (5, 7, 9 or 10); empty for another one.
  Bytes Next(uint8_t datatype);
  // The sender's audio clock in ms: 60 more for every audio packet made.
  uint32_t ClockMs() const { return clockMs_; }

 private:
  Bytes AudioPacket();
  Bytes LegacyAudioPacket();
  Bytes Picture();

  double toneHz_;
  SpeechCodec encoder_{1};
  AudioFrameSlot previous_[2];
  uint32_t clockMs_ = 0;
  uint64_t samples_ = 0;
  std::vector<Bytes> pictures_;
  size_t nextPicture_ = 0;
};
