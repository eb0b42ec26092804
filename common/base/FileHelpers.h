#pragma once
// Whole-file helpers. Each opens and closes its file within the call; none
// raises an error: failures show only in the results.

#include <cstddef>
#include <cstdint>
#include <string>

// True when the file can be opened for reading.
bool FileExists(const std::string& path);

// The file's length in bytes; 0 for a null path, a file that cannot be opened
// or anything that is not a regular file.
int64_t GetFileSize(const char* path);

// The content up to its first NUL byte (a text file yields its whole text);
// empty when the file cannot be opened or is not a regular file.
std::string ReadFileToString(const std::string& path);

// The same for at most the last `maxBytes` bytes of the file; only those are
// read, so a huge file costs no more than they do.
std::string ReadFileTail(const std::string& path, size_t maxBytes);

// Writes `text` as a C string with the fopen `mode` ("w" replaces, "a+"
// appends). False for an empty text (no file is touched) or a failed write.
bool WriteStrToFile(const char* mode, const std::string& path, const std::string& text);

// The count of bytes written, or -1 when the file cannot be opened or the
// written bytes cannot be stored.
int64_t WriteFBytes(const std::string& path, const char* mode, const void* data, size_t length);

// 0 when the file is gone (also when it never existed), -1 when it exists and
// cannot be removed.
int RemoveFile(const std::string& path);
