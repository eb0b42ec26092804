#pragma once
// Lets a receiver thread sleep on its socket with no period: it wakes for a
// datagram, for its own deadline, or when another thread wakes it (a stop).
// A wake given while the thread is not waiting is kept for its next wait.

class SocketWaker {
 public:
  enum class Outcome { kReadable, kWoken, kTimedOut, kFailed };
  // The longest wait when the wake descriptor could not be made: the stop
  // is then seen within this many milliseconds.
  static constexpr int kFallbackWaitMs = 1000;

  SocketWaker();
  ~SocketWaker();
  SocketWaker(const SocketWaker&) = delete;
  SocketWaker& operator=(const SocketWaker&) = delete;

  // Safe from any thread.
  void Wake();
  // Waits until `socket` is readable, a wake comes or `timeoutMs` passed (a
  // negative value: no limit). A wake that comes with a datagram is kept
  // for the next wait.
  Outcome Wait(int socket, int timeoutMs);

 private:
  void TakeWakes();

  int wakeDescriptor_;
};
