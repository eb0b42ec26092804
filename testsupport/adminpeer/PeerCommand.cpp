#include "testsupport/adminpeer/PeerCommand.h"

#include <limits>

#include "common/base/TextHelpers.h"
#include "common/net/SocketHelpers.h"

namespace {

// A decimal of digits only, at most `largest`.
bool ParseNumber(const std::string& text, uint64_t largest, uint64_t& value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return value <= largest;
}

// The word at `position` and the position after the blank that ends it.
std::string NextWord(const std::string& line, size_t& position) {
  const size_t end = line.find(' ', position);
  const std::string word = line.substr(position, end == std::string::npos ? std::string::npos : end - position);
  position = end == std::string::npos ? line.size() : end + 1;
  return word;
}

PeerCommand Invalid(const std::string& error) {
  PeerCommand command;
  command.kind = PeerCommand::kInvalid;
  command.error = error;
  return command;
}

}  // namespace

PeerCommand ParsePeerCommand(const std::string& line) {
  PeerCommand command;
  if (line.empty()) return command;
  size_t position = 0;
  const std::string verb = NextWord(line, position);
  uint64_t number = 0;
  if (verb == "quit" && position >= line.size()) {
    command.kind = PeerCommand::kQuit;
  } else if (verb == "connect") {
    command.ip = NextWord(line, position);
    if (!IsDottedQuadIPv4(command.ip)) return Invalid("connect: not an IPv4 address");
    if (!ParsePortText(NextWord(line, position), command.port) || position < line.size())
      return Invalid("connect: not a port");
    command.kind = PeerCommand::kConnect;
  } else if (verb == "send") {
    if (!ParseNumber(NextWord(line, position), std::numeric_limits<uint8_t>::max(), number) || number == 0)
      return Invalid("send: the code is 1 to 255");
    command.code = static_cast<uint8_t>(number);
    command.text = line.substr(position);
    command.kind = PeerCommand::kSend;
  } else if (verb == "session" || verb == "invite" || verb == "call") {
    if (!ParseNumber(NextWord(line, position), std::numeric_limits<uint32_t>::max(), number) || position < line.size())
      return Invalid(verb + ": not a 32-bit number");
    command.session = static_cast<uint32_t>(number);
    command.kind = verb == "session" ? PeerCommand::kSession
                   : verb == "invite" ? PeerCommand::kInvite
                                      : PeerCommand::kCall;
  } else if (verb == "media") {
    if (!ParseNumber(NextWord(line, position), std::numeric_limits<uint8_t>::max(), number) || position < line.size())
      return Invalid("media: the datatype is 0 to 255");
    command.code = static_cast<uint8_t>(number);
    command.kind = PeerCommand::kMedia;
  } else if (verb == "invite-moved-padding" && position >= line.size()) {
    command.kind = PeerCommand::kInviteMovedPadding;
  } else if (verb == "hang-up" && position >= line.size()) {
    command.kind = PeerCommand::kHangUp;
  } else {
    return Invalid("unknown command");
  }
  return command;
}
