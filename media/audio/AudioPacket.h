#pragma once
// The audio packet (message datatype 10) that carries 60 ms of speech: two
// coded frames and, as redundancy, the two frames of the packet before.
// Integers are big-endian.
//
//   0  4      timestamp: the sender's audio clock (ms) at the first frame
//   4  1      frame count: 2
//   5  1      frame length L: 50 for 30 ms frames
//   6  1      redundancy count R: 1
//   7  2L     this packet's frames, older first
//   7+2L R*2L the previous packet's frames, older first
//
// 207 bytes for L = 50, R = 1. The legacy short form (datatype 5) has a
// 3-byte header (count, length, redundancy) and is read, never written.

#include <cstddef>
#include <cstdint>

#include "media/audio/AudioFrameSlot.h"

constexpr uint8_t kAudioPacketDatatype = 10;
constexpr uint8_t kLegacyAudioPacketDatatype = 5;
constexpr size_t kAudioPacketHeaderBytes = 7;
constexpr uint8_t kFramesPerAudioPacket = 2;

constexpr size_t AudioPacketBytes(size_t frameLength, size_t redundancy) {
  return kAudioPacketHeaderBytes + kFramesPerAudioPacket * frameLength * (1 + redundancy);
}

// Writes one packet into `packet` (AudioPacketBytes(L, R) bytes): the
// header, the two frames and R copies of the previous pair.
void WriteAudioPacket(uint8_t* packet, uint32_t timestamp, uint8_t frameLength, uint8_t redundancy,
                      const AudioFrameSlot (&frames)[2], const AudioFrameSlot (&previous)[2]);
