#pragma once
// The message text of the launcher's "/base/" and "/versionvalidate/" requests:
// "scheme|host|...|..." with at least four fields, of which only the first two
// are used. It names the update server that the updater then fetches from.

#include <string>

struct UpdateServer {
  std::string scheme;  // "http" or "https"
  std::string host;    // a host name or address, optionally with ":<port>"
};

// Fills `server` and returns true when the text has at least four fields, the
// scheme is exactly "http" or "https" and the host is valid.
bool ParseLauncherRequest(const std::string& message, UpdateServer& server);

// A host has at least five characters, is not "undefined", and is a host
// name, an IPv4 address or a bracketed IPv6 address, optionally followed by
// ":" and a port: nothing else may reach the server's address (no user part,
// path, query, fragment or blank).
bool IsValidServerHost(const std::string& host);
