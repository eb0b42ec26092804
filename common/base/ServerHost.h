#pragma once
// The syntax of a web server's address as the browser's page hands it over:
// nothing else may reach a URL that the client or the updater builds.

#include <string>

// A host has at least five characters, is not "undefined", and is a host
// name, an IPv4 address or a bracketed IPv6 address, optionally followed by
// ":" and a port: nothing else may reach the server's address (no user part,
// path, query, fragment or blank).
bool IsValidServerHost(const std::string& host);

// A base path under the host: empty, or starting with "/" and free of "?",
// "#", "@", "\" and blanks.
bool IsValidServerBasePath(const std::string& path);
