// admin-peer: the test peer as a program, for tests that drive running
// clients. It logs in, then reads commands from its input (PeerCommand.h) and
// writes one line per event to its output:
//   LOGGED IN user=NAME id=ID type=TYPE
//   BOUND id=ID user=NAME type=TYPE          the handshake with a peer ended
//   CALL ON session=SSRC                     the peer accepted the call
//   SENT code=CODE | SEND FAILED code=CODE
//   RECEIVED code=CODE sender=ID session=SSRC from=IP:PORT length=N [WHAT]
//     WHAT: clear="TEXT" (sent in the clear), decrypted="TEXT", or
//     undecrypted; nothing for the handshake's own messages
//   ERROR TEXT
// Texts are printed with non-printable bytes as \xNN. It ends at "quit" or at
// the end of its input, with status 0; 1 when the login fails or the
// certificate's user type is not the one asked for; 2 for bad arguments.
//
// Usage: admin-peer --service HOST:PORT --service-key-file FILE --user NAME
//                   [--type TYPE] [--base-path PATH] [--log FILE]

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/adminpeer/AdminPeer.h"
#include "testsupport/adminpeer/PeerCommand.h"

namespace {

constexpr int kStepMilliseconds = 20;

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void Report(const ReceivedMessage& message) {
  std::ostringstream line;
  line << "RECEIVED code=" << unsigned(message.code) << " sender=" << message.senderId
       << " session=" << message.session << " from=" << message.address << ":" << message.port
       << " length=" << message.length;
  if (message.decrypted) {
    line << " decrypted=\"" << Printable(message.text) << "\"";
  } else if (!message.text.empty()) {
    line << " clear=\"" << Printable(message.text) << "\"";
  } else if (!message.handshake) {
    line << " undecrypted";
  }
  Say(line.str());
}

// Complete input lines as they come, without blocking longer than asked.
class InputLines {
 public:
  // Takes a complete line into `line` (`got`) when one is there or comes
  // within `milliseconds`. False once the input ended and every line was
  // taken.
  bool Next(int milliseconds, std::string& line, bool& got) {
    got = TakeLine(line);
    if (got) return true;
    if (ended_) {
      // A last line without its line end still counts.
      if (pending_.empty()) return false;
      line.swap(pending_);
      pending_.clear();
      got = true;
      return true;
    }
    Fill(milliseconds);
    got = TakeLine(line);
    return true;
  }

 private:
  void Fill(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, milliseconds) <= 0) return;
    char buffer[4096];
    const ssize_t size = read(STDIN_FILENO, buffer, sizeof buffer);
    if (size <= 0) {
      ended_ = true;
      return;
    }
    pending_.append(buffer, static_cast<size_t>(size));
  }

  bool TakeLine(std::string& line) {
    const size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line = pending_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pending_.erase(0, end + 1);
    return true;
  }

  std::string pending_;
  bool ended_ = false;
};

// Pairs of a known option and its value; the three without defaults are
// required.
bool ReadArguments(int argc, char** argv, std::map<std::string, std::string>& options) {
  options = {{"--base-path", ""}, {"--log", "/dev/null"}, {"--type", ""}};
  const std::set<std::string> known = {"--service", "--service-key-file", "--user", "--type", "--base-path", "--log"};
  if (argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (known.count(argv[i]) == 0) return false;
    options[argv[i]] = argv[i + 1];
  }
  return options.size() == known.size();
}

std::string ReadKeyText(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

// Runs commands until "quit" or the end of the input.
void Serve(AdminPeer& peer) {
  InputLines input;
  uint32_t session = 0;
  uint32_t call = 0;
  CloudUser* bound = nullptr;
  std::string line;
  bool got = false;
  while (input.Next(kStepMilliseconds, line, got)) {
    peer.Step();
    if (peer.BoundPeer() != bound && (bound = peer.BoundPeer()) != nullptr) {
      const UserCertificate& certificate = bound->exchange.certificate;
      Say("BOUND id=" + std::to_string(bound->numericUserID) + " user=" + Printable(certificate.UserName) +
          " type=" + Printable(certificate.UserTypeText));
    }
    if (peer.CallSession() != call && (call = peer.CallSession()) != 0) {
      Say("CALL ON session=" + std::to_string(call));
    }
    if (!got) continue;
    const PeerCommand command = ParsePeerCommand(line);
    switch (command.kind) {
      case PeerCommand::kQuit:
        return;
      case PeerCommand::kConnect:
        if (!peer.Connect(command.ip, command.port)) Say("ERROR the certificate request did not go out");
        break;
      case PeerCommand::kSend:
        Say((peer.Send(command.code, command.text, session) ? "SENT code=" : "SEND FAILED code=") +
            std::to_string(command.code));
        break;
      case PeerCommand::kSession:
        session = command.session;
        break;
      case PeerCommand::kInvite:
        Say(peer.Invite(command.session) ? "SENT code=131" : "SEND FAILED code=131");
        break;
      case PeerCommand::kCall:
        Say(peer.Call(command.session) ? "SENT code=131" : "SEND FAILED code=131");
        break;
      case PeerCommand::kMedia:
        Say((peer.SendLegacyMedia(command.code) ? "SENT media datatype=" : "SEND FAILED media datatype=") +
            std::to_string(command.code));
        break;
      case PeerCommand::kHangUp:
        Say(peer.HangUp() ? "SENT code=139" : "SEND FAILED code=139");
        break;
      case PeerCommand::kInviteMovedPadding:
        Say(peer.InviteAgainWithMovedPadding() ? "SENT code=131" : "SEND FAILED code=131");
        break;
      case PeerCommand::kInvalid:
        Say("ERROR " + command.error);
        break;
      case PeerCommand::kNone:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  if (!ReadArguments(argc, argv, options)) {
    std::fputs("usage: admin-peer --service HOST:PORT --service-key-file FILE --user NAME [--type TYPE] "
               "[--base-path PATH] [--log FILE]\n",
               stderr);
    return 2;
  }
  AdminPeer peer(options["--log"], Report);
  std::string error;
  if (!peer.LogIn(options["--service"], options["--base-path"], ReadKeyText(options["--service-key-file"]),
                  options["--user"], error)) {
    Say("ERROR login failed: " + Printable(error));
    return 1;
  }
  const UserCertificate& certificate = peer.Certificate();
  Say("LOGGED IN user=" + Printable(certificate.UserName) + " id=" + Printable(certificate.UserNumIDText) +
      " type=" + Printable(certificate.UserTypeText));
  if (!options["--type"].empty() && options["--type"] != certificate.UserTypeText) {
    Say("ERROR the service certified another user type");
    return 1;
  }
  Serve(peer);
  return 0;
}
