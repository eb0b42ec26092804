#pragma once
// The admin peer program's commands, one per input line:
//   connect IP PORT     start the handshake with the endpoint
//   send CODE [TEXT]    TEXT (the rest of the line) with its NUL, encrypted,
//                       to the bound peer as message CODE (1-255)
//   session ID          the header's session SSRC for the sends that follow
//                       (0: the peer's own)
//   invite ID           a call's session request (131) for session ID to the
//                       bound peer, as a caller sends it
//   invite-moved-padding  the last invitation once more, with the last "="
//                       of its IV moved to the front of its key
//   quit
// An empty line is no command; anything else is an error.

#include <cstdint>
#include <string>

struct PeerCommand {
  enum Kind { kNone, kConnect, kSend, kSession, kInvite, kInviteMovedPadding, kQuit, kInvalid };
  Kind kind = kNone;
  std::string ip;
  uint16_t port = 0;
  uint8_t code = 0;
  uint32_t session = 0;
  std::string text;
  std::string error;  // for kInvalid
};

PeerCommand ParsePeerCommand(const std::string& line);
