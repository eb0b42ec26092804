#pragma once
// The video receiver thread's table of remote senders: one OrvikReceiver per
// sender id, owned here, each with the remote screen number it took. Screen
// numbers 0 to 5 are handed out smallest first; when all are taken a new
// sender shares 0.
//
// Threads: the video receiver thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "media/video/OrvikReceiver.h"

class ReceiverTable {
 public:
  static constexpr int kScreenCount = 6;

  explicit ReceiverTable(OrvikReceiverBase::SecondsNow now);

  // Null when the sender has no receiver.
  OrvikReceiver* Find(uint32_t senderId);
  // A new receiver for a sender without one, with its screen number.
  OrvikReceiver& Add(uint32_t senderId, int32_t& screenNumber);
  // Closes the sender's receiver and frees its screen number.
  void Remove(uint32_t senderId);
  // Every sender with a receiver.
  std::vector<uint32_t> Senders() const;
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::unique_ptr<OrvikReceiver> receiver;
    int32_t screenNumber = 0;
  };

  int32_t TakeScreenNumber();
  bool ScreenInUse(int32_t screenNumber) const;

  OrvikReceiverBase::SecondsNow now_;
  std::map<uint32_t, Entry> entries_;
  std::set<int32_t> freeScreenNumbers_;
};
