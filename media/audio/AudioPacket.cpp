#include "media/audio/AudioPacket.h"

#include <cstring>

void WriteAudioPacket(uint8_t* packet, uint32_t timestamp, uint8_t frameLength, uint8_t redundancy,
                      const AudioFrameSlot (&frames)[2], const AudioFrameSlot (&previous)[2]) {
  packet[0] = static_cast<uint8_t>(timestamp >> 24);
  packet[1] = static_cast<uint8_t>(timestamp >> 16);
  packet[2] = static_cast<uint8_t>(timestamp >> 8);
  packet[3] = static_cast<uint8_t>(timestamp);
  packet[4] = kFramesPerAudioPacket;
  packet[5] = frameLength;
  packet[6] = redundancy;
  uint8_t* at = packet + kAudioPacketHeaderBytes;
  for (const AudioFrameSlot& frame : frames) {
    std::memcpy(at, frame.payload, frameLength);
    at += frameLength;
  }
  for (uint8_t block = 0; block < redundancy; ++block) {
    for (const AudioFrameSlot& frame : previous) {
      std::memcpy(at, frame.payload, frameLength);
      at += frameLength;
    }
  }
}
