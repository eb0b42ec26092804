#include "common/base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Only a regular file of our own takes log lines: another user's file, or a
// FIFO that would block every logging thread, loses the line instead.
bool IsOwnRegularFile(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

// Log files may sit in a folder that other users can write (the shared data
// folder): they are created owner-only, a symbolic link put in their place is
// never followed, and the open never waits on a FIFO. Emptying ("w") waits
// until the file has proved to be ours. `mode` is "w" or "a", either with "+".
FILE* OpenLogFile(const char* path, const char* mode) {
  if (mode[0] != 'w' && mode[0] != 'a') return nullptr;
  int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (mode[0] == 'w' ? 0 : O_APPEND);
  flags |= std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
  const int descriptor = open(path, flags, 0600);
  if (descriptor < 0) return nullptr;
  if (!IsOwnRegularFile(descriptor) || (mode[0] == 'w' && ftruncate(descriptor, 0) != 0)) {
    close(descriptor);
    return nullptr;
  }
  FILE* file = fdopen(descriptor, mode);
  if (file == nullptr) close(descriptor);
  return file;
}

int WriteEntry(const char* mode, const char* path, bool stamped, const char* format, va_list args) {
  if (path == nullptr || path[0] == '\0') return -1;
  const std::string stamp = stamped ? GetTimeStamp() : std::string();
  FILE* file = OpenLogFile(path, mode);
  if (file == nullptr) return -1;
  // A buffer of its own rather than one the stream allocates: a flood of
  // lines then costs no allocation per line, which the sanitizer builds pay
  // dearly for.
  char buffer[BUFSIZ];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  if (stamped) std::fprintf(file, "%s  ", stamp.c_str());
  const int count = std::vfprintf(file, format, args);
  if (stamped) std::fputc('\n', file);
  std::fflush(file);
  std::fclose(file);
  return count;
}

}  // namespace

int LogToFile(const char* mode, const std::string& path, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int count = WriteEntry(mode, path.c_str(), true, format, args);
  va_end(args);
  return count;
}

int LogToFileRaw(const char* mode, const char* path, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int count = WriteEntry(mode, path, false, format, args);
  va_end(args);
  return count;
}

std::string GetTimeStamp() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[128];
  strftime(text, sizeof text, "%Y.%m.%d.%H.%M.%S", &local);
  return text;
}

int ReportSystemError(const char* what, const char* detail, const char* extra, const char* logPath) {
  const time_t now = time(nullptr);
  const int number = errno;
  if (number == 0) return 0;
  errno = 0;
  char message[256];
  const char* messageText = strerror_r(number, message, sizeof message);
  char when[64];
  ctime_r(&now, when);
  if (logPath != nullptr) {
    LogToFileRaw("a+", logPath, "Error : %s  %s  %s \n Details: %d: %s ", what, detail, extra, number, messageText);
    LogToFileRaw("a+", logPath, "The current local time is: %s", when);
  } else {
    std::printf("Error : %s \n %s \n %s \n Details: %d: %s ", what, detail, extra, number, messageText);
    std::printf("The current local time is: %s", when);
    std::fflush(stdout);
  }
  errno = 0;
  return number;
}
