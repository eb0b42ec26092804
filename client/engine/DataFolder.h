#pragma once
// Where the client keeps what it writes and finds the files it plays.

#include <string>

// The shared folder when it holds "macosx.version", else the user's folder;
// without a trailing "/". Never created here.
std::string GetDataFolder();

// The data folder, "/" and `name`; the name alone when there is no data folder.
std::string ResolveDataFile(const std::string& name);
