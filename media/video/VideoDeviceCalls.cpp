#include "media/video/VideoDeviceCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace {

class SystemCalls : public VideoDeviceCalls {
 public:
  int Open(const char* path, int flags) override { return open(path, flags); }
  int Close(int fd) override { return close(fd); }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    int result;
    do {
      result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
  }
  void* Map(int fd, size_t length, off_t offset) override {
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Unmap(void* start, size_t length) override { return munmap(start, length); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return poll(fds, count, timeoutMs); }
};

}  // namespace

std::shared_ptr<VideoDeviceCalls> SystemVideoDeviceCalls() {
  static const std::shared_ptr<VideoDeviceCalls> calls = std::make_shared<SystemCalls>();
  return calls;
}
