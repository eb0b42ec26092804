#include "common/base/FileHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Every file opened here is close-on-exec, so a program that we start never
// inherits it.
FileHandle OpenFile(const char* path, const std::string& mode) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  return FileHandle(std::fopen(path, (mode + "e").c_str()));
}

// The length of an open regular file; -1 for anything else. A directory
// opens for reading too, and reports a length that means nothing.
int64_t RegularFileLength(FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

}  // namespace

bool FileExists(const std::string& path) { return OpenFile(path.c_str(), "r") != nullptr; }

// Measured without opening: opening a FIFO planted in the file's place would
// wait for a writer, and the manager pass looks at its log's size each time.
int64_t GetFileSize(const char* path) {
  struct stat status {};
  if (path == nullptr || stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<int64_t>(status.st_size);
}

std::string ReadFileToString(const std::string& path) { return ReadFileTail(path, SIZE_MAX); }

std::string ReadFileTail(const std::string& path, size_t maxBytes) {
  FileHandle file = OpenFile(path.c_str(), "rb");
  const int64_t length = file ? RegularFileLength(file.get()) : -1;
  if (length <= 0 || maxBytes == 0) return {};
  const size_t count = static_cast<uint64_t>(length) < maxBytes ? static_cast<size_t>(length) : maxBytes;
  if (fseeko(file.get(), static_cast<off_t>(length - static_cast<int64_t>(count)), SEEK_SET) != 0) return {};
  std::vector<char> content(count + 1, '\0');
  const size_t got = std::fread(content.data(), 1, count, file.get());
  content[got] = '\0';
  return std::string(content.data());
}

bool WriteStrToFile(const char* mode, const std::string& path, const std::string& text) {
  if (text.empty()) return false;
  FileHandle file = OpenFile(path.c_str(), mode);
  if (!file) return false;
  const bool written = std::fputs(text.c_str(), file.get()) >= 0;
  return std::fclose(file.release()) == 0 && written;
}

int64_t WriteFBytes(const std::string& path, const char* mode, const void* data, size_t length) {
  FileHandle file = OpenFile(path.c_str(), mode);
  if (!file) return -1;
  if (data == nullptr || length == 0) return 0;
  const size_t written = std::fwrite(data, 1, length, file.get());
  // The stream's buffer reaches the file at the close; a full disk shows there.
  if (std::fclose(file.release()) != 0) return -1;
  return static_cast<int64_t>(written);
}

int RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return 0;
  return -1;
}
