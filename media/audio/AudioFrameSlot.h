#pragma once
// One slot of coded audio: an encoded frame on its way into a packet, a
// frame of the redundancy history, or a received frame with its decoded
// samples.

#include <cstdint>
#include <list>

// Payload layout: the encoded frame in the first kAudioSlotFrameBytes bytes,
// then, in a decode slot, kAudioSlotSamples signed 16-bit samples; the last
// two bytes are not used.
constexpr int kAudioSlotFrameBytes = 50;
constexpr int kAudioSlotSamples = 240;
constexpr int kAudioSlotPayloadBytes = 532;

struct AudioFrameSlot {
  int32_t state = 0;   // 1: the slot holds a frame
  int32_t length = 0;  // encoded bytes in an encoder's slot, decoded samples in a decode slot
  uint8_t payload[kAudioSlotPayloadBytes] = {};
};

// Frames leave in the order they were encoded.
using AudioFrameList = std::list<AudioFrameSlot>;
