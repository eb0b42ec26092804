#pragma once
// The frames that an audio packet carries for its sender's previous packet:
// its redundancy block (AudioPacket.h). They stand for that packet only where
// the packet is laid out as its sender builds it: the current form, whose
// timestamp is the place it was ordered by, with exactly one block of two
// frames of its own length behind its own two, and nothing after. The first
// packet after a sender starts carries a block of zeros, which stands for no
// packet at all.

#include <cstdint>

#include "common/base/JobUnitContext.h"

struct RedundantFrames {
  const uint8_t* frames[2] = {};  // inside the packet's buffer, older first
  uint8_t frameLength = 0;
};

// True, filling `redundant`, when `packet` carries its predecessor's frames.
bool ReadRedundantFrames(const job_unit_context& packet, RedundantFrames& redundant);
