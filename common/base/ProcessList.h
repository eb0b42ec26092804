#pragma once
// The system's process list, read from /proc.

#include <string>

// True when a live process (zombies do not count) runs an executable whose
// base name is exactly `name` (case-sensitive, whole name).
bool IsProcessRunning(const std::string& name);
