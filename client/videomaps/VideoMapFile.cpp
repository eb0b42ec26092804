#include "client/videomaps/VideoMapFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool WriteZeros(int descriptor, size_t size) {
  const std::vector<char> zeros(64 * 1024, 0);
  while (size > 0) {
    const size_t chunk = size < zeros.size() ? size : zeros.size();
    const ssize_t written = write(descriptor, zeros.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

int CreateZeroedFile(const std::string& path, size_t size) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp creates exclusively (a link at the name fails) with mode 0600.
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return -1;
  if (WriteZeros(descriptor, size) && rename(temporary.c_str(), path.c_str()) == 0) return descriptor;
  const int failure = errno;
  close(descriptor);
  unlink(temporary.c_str());
  errno = failure;
  return -1;
}

uint8_t* MapFile(int descriptor, size_t& size) {
  size = 0;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return nullptr;
  void* mapping = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (mapping == MAP_FAILED) return nullptr;
  size = static_cast<size_t>(status.st_size);
  return static_cast<uint8_t*>(mapping);
}
