#pragma once
// The message text of the launcher's "/base/" and "/versionvalidate/" requests:
// "scheme|host|...|..." with at least four fields, of which only the first two
// are used. It names the update server that the updater then fetches from.

#include <string>

#include "common/base/ServerHost.h"

struct UpdateServer {
  std::string scheme;  // "http" or "https"
  std::string host;    // a host name or address, optionally with ":<port>"
};

// Fills `server` and returns true when the text has at least four fields, the
// scheme is exactly "http" or "https" and the host is valid.
bool ParseLauncherRequest(const std::string& message, UpdateServer& server);
