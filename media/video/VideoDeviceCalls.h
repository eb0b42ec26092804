#pragma once
// The system calls through which the V4L2 camera reaches its device, behind
// an interface so that tests can stand a scripted camera in the device's
// place. Each call has the meaning and the errno reporting of its POSIX
// namesake.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

class VideoDeviceCalls {
 public:
  virtual ~VideoDeviceCalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  // Retried while a signal interrupts it.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  // A shared read-write mapping of `length` bytes at `offset`; MAP_FAILED on failure.
  virtual void* Map(int fd, size_t length, off_t offset) = 0;
  virtual int Unmap(void* start, size_t length) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The calls of the running system.
std::shared_ptr<VideoDeviceCalls> SystemVideoDeviceCalls();
