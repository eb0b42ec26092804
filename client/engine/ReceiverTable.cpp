#include "client/engine/ReceiverTable.h"

ReceiverTable::ReceiverTable(OrvikReceiverBase::SecondsNow now) : now_(std::move(now)) {
  for (int32_t screen = 0; screen < kScreenCount; ++screen) freeScreenNumbers_.insert(screen);
}

OrvikReceiver* ReceiverTable::Find(uint32_t senderId) {
  const auto entry = entries_.find(senderId);
  return entry == entries_.end() ? nullptr : entry->second.receiver.get();
}

OrvikReceiver& ReceiverTable::Add(uint32_t senderId, int32_t& screenNumber) {
  Entry& entry = entries_[senderId];
  entry.receiver = std::make_unique<OrvikReceiver>(now_);
  entry.screenNumber = TakeScreenNumber();
  screenNumber = entry.screenNumber;
  return *entry.receiver;
}

void ReceiverTable::Remove(uint32_t senderId) {
  const auto entry = entries_.find(senderId);
  if (entry == entries_.end()) return;
  const int32_t screenNumber = entry->second.screenNumber;
  entry->second.receiver->Close();
  entries_.erase(entry);
  // A shared 0 stays taken while another sender still shows on it.
  if (!ScreenInUse(screenNumber)) freeScreenNumbers_.insert(screenNumber);
}

std::vector<uint32_t> ReceiverTable::Senders() const {
  std::vector<uint32_t> senders;
  for (const auto& [senderId, entry] : entries_) senders.push_back(senderId);
  return senders;
}

int32_t ReceiverTable::TakeScreenNumber() {
  if (freeScreenNumbers_.empty()) return 0;
  const int32_t screenNumber = *freeScreenNumbers_.begin();
  freeScreenNumbers_.erase(freeScreenNumbers_.begin());
  return screenNumber;
}

bool ReceiverTable::ScreenInUse(int32_t screenNumber) const {
  for (const auto& [senderId, entry] : entries_) {
    if (entry.screenNumber == screenNumber) return true;
  }
  return false;
}
