// libFuzzer target for the updater's request text. The input is the message
// text of a "/base/" or "/versionvalidate/" request. Whatever it accepts must
// name an http or https server by host and port alone: nothing that could add
// a user, a path, a query, a fragment or a second request to the address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "updater/LauncherRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  UpdateServer server;
  if (!ParseLauncherRequest(message, server)) return 0;
  if (server.scheme != "http" && server.scheme != "https") std::abort();
  if (!IsValidServerHost(server.host) || server.host.size() < 5) std::abort();
  for (const char c : server.host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c == '%') {
      std::abort();
    }
  }
  return 0;
}
