#include "common/base/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

std::atomic<TerminationSignals*> TerminationSignals::routed_{nullptr};

TerminationSignals::TerminationSignals(EndFunction end) : end_(end != nullptr ? end : &_exit) {
  if (pipe2(notice_, O_NONBLOCK | O_CLOEXEC) != 0) notice_[0] = notice_[1] = -1;
}

TerminationSignals::~TerminationSignals() {
  if (installed_) Restore();
  for (int descriptor : notice_)
    if (descriptor >= 0) close(descriptor);
}

bool TerminationSignals::Install() {
  TerminationSignals* none = nullptr;
  if (!routed_.compare_exchange_strong(none, this)) return false;
  struct sigaction action = {};
  action.sa_handler = &TerminationSignals::Handle;
  // Interrupted reads and waits of the other threads go on as if nothing came.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (sigaction(kSignals[i], &action, &previous_[i]) == 0) continue;
    for (size_t done = 0; done < i; ++done) sigaction(kSignals[done], &previous_[done], nullptr);
    routed_ = nullptr;
    return false;
  }
  installed_ = true;
  return true;
}

void TerminationSignals::Record(int signalNumber) {
  int none = 0;
  if (received_.compare_exchange_strong(none, signalNumber)) {
    const char notice = 1;
    if (notice_[1] >= 0 && write(notice_[1], &notice, 1) < 0) {
      // Nothing to do in a handler: the owner still sees Received().
    }
    return;
  }
  end_(kEndedBySignalBase + signalNumber);
}

void TerminationSignals::Handle(int signalNumber) {
  // The interrupted thread may be about to read errno.
  const int interruptedErrno = errno;
  if (TerminationSignals* signals = routed_.load()) signals->Record(signalNumber);
  errno = interruptedErrno;
}

// The handlers go before the route, so that no signal finds the route gone.
void TerminationSignals::Restore() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  routed_ = nullptr;
  installed_ = false;
}
