#pragma once
// What a remote screen needs to show one sender's video: made by the sender's
// receiver when its stream starts, and owned by whoever receives it (the
// controller hands it to the screen that it opens).

#include <cstdint>
#include <string>

struct PlayerRecord {
  uint32_t receiverId = 0;  // the local user
  uint32_t senderId = 0;
  uint32_t sessionId = 0;
  uint32_t port = 0;  // the client's first datagram receiver
  std::string label;
  int32_t optionsCode = 0;
  int32_t spareValue = 0;
  int32_t screenNumber = 0;
  std::string logPath;
  uint8_t furtherFields[32] = {};  // reserved, always zero
};
