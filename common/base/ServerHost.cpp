#include "common/base/ServerHost.h"

#include <cctype>

namespace {

constexpr size_t kMinHostLength = 5;
constexpr size_t kMaxHostLength = 255 + 6;  // a full host name and ":65535"

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

bool IsIpv6Character(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

bool IsPort(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long port = std::stol(text);
  return port > 0 && port <= 65535;
}

template <typename Predicate>
bool AllOf(const std::string& text, Predicate accepts) {
  for (char c : text)
    if (!accepts(c)) return false;
  return !text.empty();
}

}  // namespace

bool IsValidServerHost(const std::string& host) {
  if (host.size() < kMinHostLength || host.size() > kMaxHostLength || host == "undefined") return false;
  std::string name = host;
  std::string port;
  bool hasPort = false;
  if (host[0] == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos || !AllOf(host.substr(1, close - 1), IsIpv6Character)) return false;
    name.clear();
    hasPort = close + 1 < host.size();
    if (hasPort && host[close + 1] != ':') return false;
    if (hasPort) port = host.substr(close + 2);
  } else {
    const auto colon = host.find(':');
    hasPort = colon != std::string::npos;
    if (hasPort) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
    }
    if (!AllOf(name, IsNameCharacter)) return false;
  }
  return !hasPort || IsPort(port);
}

bool IsValidServerBasePath(const std::string& path) {
  if (path.empty()) return true;
  if (path[0] != '/') return false;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '?' || c == '#' || c == '@' || c == '\\' || std::isspace(byte) || std::iscntrl(byte)) return false;
  }
  return true;
}
