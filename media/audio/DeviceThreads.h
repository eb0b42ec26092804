#pragma once
// The detached threads of one sound device, and the safe end of the device.
//
// A device thread may be inside a pass (a capture callback encoding a chunk,
// a renderer pass) when its owner clears the run flag, so the device may only
// be deleted once every thread has said that it left. Each thread's very last
// act is `Ended()`; after it the thread touches nothing of the device.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/base/Log.h"

class DeviceThreads {
 public:
  // Before a thread is started; `Ended()` balances it.
  void Starting() { running_.fetch_add(1); }
  void Ended() { running_.fetch_sub(1); }
  int Running() const { return running_.load(); }

  bool WaitForEnd(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() > 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  std::atomic<int> running_{0};
};

constexpr std::chrono::milliseconds kDeviceThreadEndLimit{2000};

// Stops the device, ends its threads and deletes it once they have left (true). A
// thread that does not leave in time keeps the device allocated (one log
// line): freeing it under the thread would be worse than the leak.
template <typename Device>
bool CloseSoundDevice(std::unique_ptr<Device>& device, const char* what) {
  if (!device) return true;
  device->Stop();
  device->EndThreads();
  const std::string logPath = device->LogPath();
  if (device->Threads().WaitForEnd(kDeviceThreadEndLimit)) {
    device.reset();
    return true;
  }
  LogToFile("a+", logPath, " [ERROR] %s: a device thread did not end; the device stays allocated ", what);
  device.release();
  return false;
}
