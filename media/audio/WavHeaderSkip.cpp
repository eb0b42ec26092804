#include "media/audio/WavHeaderSkip.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr long kCanonicalHeaderBytes = 44;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadBytesBehindWavHeader(const std::string& path, char** buffer, long* length) {
  *length = 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  struct stat status {};
  if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *length = static_cast<long>(status.st_size) - kCanonicalHeaderBytes;
  if (*length <= 0) return false;
  char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(*length) + 1));
  if (bytes == nullptr || std::fseek(file.get(), kCanonicalHeaderBytes, SEEK_SET) != 0 ||
      std::fread(bytes, 1, static_cast<size_t>(*length), file.get()) != static_cast<size_t>(*length)) {
    std::free(bytes);
    *length = 0;
    return false;
  }
  bytes[*length] = 0;
  std::free(*buffer);
  *buffer = bytes;
  return true;
}
