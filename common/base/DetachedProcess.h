#pragma once
// Starts a separate program that runs on its own.

#include <string>

// Spawns the program at `path` with the argument vector (first, second) and
// this process's environment. The child inherits only the standard streams,
// and a detached thread of ours reaps it when it ends, so it never lingers as
// a zombie. 0 when the program started; -1 otherwise, with a report on
// standard output.
int StartDetachedProcess(const std::string& path, const std::string& first, const std::string& second);
