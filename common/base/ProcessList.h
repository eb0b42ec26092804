#pragma once
// The system's process list, read from /proc.

#include <sys/types.h>

#include <string>

// The id of a live process (zombies do not count) of this user (its real user
// id is ours) that runs an executable whose base name is exactly `name`
// (case-sensitive, whole name); 0 when none runs. Other users' copies do not
// count: each user runs a program of their own.
pid_t FindRunningProcess(const std::string& name);
