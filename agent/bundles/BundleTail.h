#pragma once
// The audio at the end of a media bundle (100, 101) that lost earlier
// fragments. A bundle ends in its audio packets, so when the message's last
// fragments arrive without the rest, they still hold the packets whole, and
// the session cipher (counter mode) decrypts them alone; the picture in
// front of them is lost either way. Without the bundle's header, the packets
// are read from the end: the last bytes must be an audio packet laid out as
// its senders build it (CallMediaForm.h), of one of the four lengths such a
// packet has, and the packets before it, of that length, are taken while
// they are whole and of that form.
//
// A sender numbers a bundle with at least its frame's audio time stamp, and
// its packets were made only shortly after that frame, so no packet is timed
// far above the message number. What random bytes reach: the last packet's
// count, frame length and redundancy (2^-24 for each length, 2^-22 for the
// four) and its time stamp at most kMostLeadMs above the number, about
// (number + kMostLeadMs) / 2^32: below 2^-28 for the first 4 hours of a
// process's calls. A forged packet is at most 60 ms of noise.

#include <cstddef>
#include <cstdint>

struct TailAudio {
  size_t offset = 0;  // of the first whole packet taken
  size_t packetLength = 0;
  size_t count = 0;  // 0: the tail holds no packet of the form
};

// Generous: a frame that waits a whole second in the sender's queue leads by
// a second.
constexpr uint32_t kMostLeadMs = 30000;

// Whether a message is a current media bundle, whose end is of use alone.
bool IsMediaBundleMessage(uint8_t messageCode, uint8_t datatype);

// The audio packets at the end of the `length` bytes of a bundle's tail
// (decrypted) under `messageNumber`; at most 255, as in a bundle.
TailAudio FindTailAudio(const uint8_t* tail, size_t length, uint32_t messageNumber);
