#pragma once
// The admin peer program's commands, one per input line:
//   connect IP PORT     start the handshake with the endpoint
//   send CODE [TEXT]    TEXT (the rest of the line) with its NUL, encrypted,
//                       to the bound peer as message CODE (1-255)
//   session ID          the header's session SSRC for the sends that follow
//                       (0: the peer's own)
//   quit
// An empty line is no command; anything else is an error.

#include <cstdint>
#include <string>

struct PeerCommand {
  enum Kind { kNone, kConnect, kSend, kSession, kQuit, kInvalid };
  Kind kind = kNone;
  std::string ip;
  uint16_t port = 0;
  uint8_t code = 0;
  uint32_t session = 0;
  std::string text;
  std::string error;  // for kInvalid
};

PeerCommand ParsePeerCommand(const std::string& line);
