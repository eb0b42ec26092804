#include "common/base/WavSamples.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr off_t kWavHeaderBytes = 44;

bool ReadFully(int descriptor, uint8_t* buffer, size_t length, off_t offset) {
  while (length > 0) {
    const ssize_t got = pread(descriptor, buffer, length, offset);
    if (got <= 0) return false;
    buffer += got;
    length -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// The samples of an open descriptor in a new buffer, or nullptr.
uint8_t* ReadSamples(int descriptor, size_t& count) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= kWavHeaderBytes)
    return nullptr;
  const size_t length = static_cast<size_t>(status.st_size - kWavHeaderBytes);
  auto* buffer = static_cast<uint8_t*>(std::malloc(length + 1));
  if (buffer == nullptr) return nullptr;
  if (!ReadFully(descriptor, buffer, length, kWavHeaderBytes)) {
    std::free(buffer);
    return nullptr;
  }
  buffer[length] = 0;
  count = length;
  return buffer;
}

}  // namespace

bool ReadWavSamples(const std::string& path, uint8_t*& samples, size_t& count) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  size_t length = 0;
  uint8_t* buffer = ReadSamples(descriptor, length);
  close(descriptor);
  if (buffer == nullptr) return false;
  std::free(samples);
  samples = buffer;
  count = length;
  return true;
}
