#include "agent/IncomingMessageList.h"

#include <algorithm>
#include <cstdlib>

#include "agent/LocalOnlyCodes.h"
#include "common/base/Log.h"
#include "common/base/SecondsClock.h"

bool IncomingMessageList::Push(const job_unit_context& record) {
  const bool stored = Store(record);
  if (stored) SignalArrival();
  return stored;
}

bool IncomingMessageList::Store(const job_unit_context& record) {
  if (!IsInternalPost(record)) return StoreFromNetwork(record);
  return known_.records.Push(record);
}

bool IncomingMessageList::StoreFromNetwork(const job_unit_context& record) {
  std::unique_lock<std::mutex> lock(roomsMutex_);
  Room& room = knownSources_.count(record.Str) > 0 ? known_ : strangers_;
  if (!HasRoomFor(room, record)) {
    lock.unlock();
    ReportDrop(record);
    std::free(record.data_buffer);
    return false;
  }
  if (!room.records.Push(record)) return false;
  room.bytes += record.length;
  room.count += 1;
  if (&room == &strangers_) strangerBytes_[record.Str] += record.length;
  return true;
}

bool IncomingMessageList::HasRoomFor(const Room& room, const job_unit_context& record) const {
  if (room.bytes + record.length > kMaxNetworkBytes) return false;
  if (&room != &strangers_) return true;
  const auto held = strangerBytes_.find(record.Str);
  return (held == strangerBytes_.end() ? 0 : held->second) + record.length <= kMaxBytesPerStranger;
}

std::list<job_unit_context> IncomingMessageList::Take() {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  std::list<job_unit_context> taken = known_.records.TakeAll();
  known_.bytes = 0;
  known_.count = 0;
  std::list<job_unit_context> strangers = strangers_.records.TakeFirst(kStrangersPerTake);
  for (const job_unit_context& record : strangers) {
    strangers_.bytes -= record.length;
    const auto held = strangerBytes_.find(record.Str);
    if (held == strangerBytes_.end()) continue;
    held->second -= std::min<size_t>(held->second, record.length);
    if (held->second == 0) strangerBytes_.erase(held);
  }
  strangers_.count -= strangers.size();
  taken.splice(taken.end(), strangers);
  return taken;
}

bool IncomingMessageList::StrangersWaiting() {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  return strangers_.count > 0;
}

void IncomingMessageList::SetKnownSources(std::set<std::string> addresses) {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  knownSources_ = std::move(addresses);
}

void IncomingMessageList::ReportDrop(const job_unit_context& record) {
  std::lock_guard<std::mutex> lock(dropsMutex_);
  if (!drops_.Count(NowSeconds())) return;
  LogToFile("a+", logPath_,
            " [WARNING] incoming message list full: dropping new messages from the network (first: code %u from "
            "%s:%u); %llu dropped in the burst before ",
            record.message_code, record.Str.c_str(), record.remote_port,
            static_cast<unsigned long long>(drops_.PreviousBurstSize()));
}
