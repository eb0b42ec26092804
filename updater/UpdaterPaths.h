#pragma once
// Where the updater keeps its files and finds the client it starts; both come
// from the deployment settings.

#include <string>

// The machine-wide data folder (never created by the updater), without a
// trailing "/".
std::string GetSharedDataFolder();

// The updater's log, in the data folder.
std::string GetUpdaterLogPath();

// The folder that holds the client executable, and the executable's file name,
// which is also the process name that counts as a running client.
std::string GetClientFolder();
std::string GetClientName();
