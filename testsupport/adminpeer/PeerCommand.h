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
//   call ID             a call with the bound peer for session ID, which
//                       its acceptance puts in place
//   media DATATYPE      the next message of an older sender's media of
//                       DATATYPE (5, 7, 9 or 10) in the call
//   hang-up             CLOSE with the finished tag in the call
//   quit
// An empty line is no command; anything else is an error.

#include <cstdint>
#include <string>

struct PeerCommand {
  enum Kind { kNone, kConnect, kSend, kSession, kInvite, kInviteMovedPadding, kCall, kMedia, kHangUp, kQuit, kInvalid };
  Kind kind = kNone;
  std::string ip;
  uint16_t port = 0;
  uint8_t code = 0;  // and a media command's datatype
  uint32_t session = 0;
  std::string text;
  std::string error;  // for kInvalid
};

PeerCommand ParsePeerCommand(const std::string& line);
