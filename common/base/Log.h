#pragma once
// The plain-text log writer and the reporter of failed system calls.
// Every call opens, writes and closes its file on its own, so any thread may
// log at any time without a lock.

#include <string>

// Appends "<time>  <text>\n" to the file opened with `mode` ("a+", or "w" to
// start it anew). A new log file is readable by its owner only; a symbolic link
// in the file's place is not followed. Returns the length of the formatted
// text, or -1 when the file cannot be opened (the entry is then lost).
int LogToFile(const char* mode, const std::string& path, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Writes the formatted text alone: no time stamp, no newline.
int LogToFileRaw(const char* mode, const char* path, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The current local time as "%Y.%m.%d.%H.%M.%S".
std::string GetTimeStamp();

// Reports the thread's errno with the three texts, to `logPath` when given,
// else to standard output. Returns the reported number, or 0 (nothing written)
// when errno is 0. Leaves errno at 0.
int ReportSystemError(const char* what, const char* detail, const char* extra, const char* logPath);
