#include "media/audio/WavHeaderSkip.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "common/base/WavSamples.h"

namespace {

constexpr long kCanonicalHeaderBytes = 44;

// What a file too short to hold samples reports: its size less the header.
long ShortFileLength(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<long>(status.st_size) - kCanonicalHeaderBytes;
}

}  // namespace

bool ReadBytesBehindWavHeader(const std::string& path, char** buffer, long* length) {
  auto* samples = reinterpret_cast<uint8_t*>(*buffer);
  size_t count = 0;
  if (!ReadWavSamples(path, samples, count)) {
    const long shortLength = ShortFileLength(path);
    *length = shortLength <= 0 ? shortLength : 0;
    return false;
  }
  *buffer = reinterpret_cast<char*>(samples);
  *length = static_cast<long>(count);
  return true;
}
