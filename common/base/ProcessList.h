#pragma once
// The system's process list, read from /proc.

#include <string>

// True when a live process (zombies do not count) of this user (its real user
// id is ours) runs an executable whose base name is exactly `name`
// (case-sensitive, whole name). Other users' copies do not count: each user
// runs a program of their own.
bool IsProcessRunning(const std::string& name);
