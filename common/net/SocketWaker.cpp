#include "common/net/SocketWaker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

SocketWaker::SocketWaker() : wakeDescriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketWaker::~SocketWaker() {
  if (wakeDescriptor_ >= 0) close(wakeDescriptor_);
}

void SocketWaker::Wake() {
  if (wakeDescriptor_ < 0) return;
  const uint64_t one = 1;
  // A full counter already holds a wake; nothing else can fail here.
  while (write(wakeDescriptor_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

SocketWaker::Outcome SocketWaker::Wait(int socket, int timeoutMs) {
  if (wakeDescriptor_ < 0 && (timeoutMs < 0 || timeoutMs > kFallbackWaitMs)) timeoutMs = kFallbackWaitMs;
  pollfd watched[2] = {{socket, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
  const int ready = poll(watched, wakeDescriptor_ >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Outcome::kTimedOut : Outcome::kFailed;
  if (ready == 0) return Outcome::kTimedOut;
  if ((watched[0].revents & POLLIN) != 0) return Outcome::kReadable;
  if ((watched[1].revents & POLLIN) != 0) {
    TakeWakes();
    return Outcome::kWoken;
  }
  return Outcome::kFailed;  // an error condition on the socket
}

void SocketWaker::TakeWakes() {
  uint64_t count = 0;
  while (read(wakeDescriptor_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}
