#pragma once
// Gives the calling thread a short name that the system shows (ps -L, top -H,
// /proc/PID/task/TID/comm, debuggers), so that a thread's CPU time and
// wake-ups can be told apart without a debugger.

#include <string>

// The system keeps at most this many characters of a name.
constexpr size_t kThreadNameLength = 15;

// Names the calling thread; a longer name is cut to its first 15 characters.
void NameThisThread(const char* name);
// The same, for callbacks that a library runs on a thread of its own: only
// the thread's first call names it (a thread made by another of ours would
// otherwise show its creator's name).
void NameThisThreadOnce(const char* name);
// The calling thread's name, empty when the system does not give it.
std::string ThisThreadName();
