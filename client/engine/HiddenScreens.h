#pragma once
// The senders whose remote screens are minimised. Their pictures are still
// decoded, since each builds on the one before, but not posted to the window
// timer: posting wakes the main thread, which would only drop them. The
// next picture after the screen is restored is posted again.
//
// The main thread tells each change of a screen's window; the video receiver
// thread asks about each picture.

#include <cstdint>
#include <mutex>
#include <set>

class HiddenScreens {
 public:
  void SetHidden(uint32_t senderId, bool hidden);
  bool IsHidden(uint32_t senderId) const;

 private:
  mutable std::mutex mutex_;
  std::set<uint32_t> hidden_;
};
