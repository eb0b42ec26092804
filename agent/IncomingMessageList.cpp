#include "agent/IncomingMessageList.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "agent/LocalOnlyCodes.h"
#include "common/base/HeldRecordBytes.h"
#include "common/base/Log.h"
#include "common/base/SecondsClock.h"

namespace {

constexpr uint8_t kBridgeDatatype = 3;

bool IsBridgeRequest(const job_unit_context& record) {
  return IsInternalPost(record) && record.datatype == kBridgeDatatype;
}

// A std::unordered_map<std::string, size_t> node caches its key's hash.
constexpr size_t kStrangerNodeBytes =
    AllocatedBlockBytes(sizeof(void*) + sizeof(std::pair<const std::string, size_t>) + sizeof(size_t));

}  // namespace

size_t IncomingMessageList::StrangerEntryBytes(const job_unit_context& record) {
  return kStrangerNodeBytes + 2 * sizeof(void*) + HeapTextBytes(record.Str);
}

void IncomingMessageList::Room::Add(size_t cost) {
  records += 1;
  bytes += cost;
}

void IncomingMessageList::Room::Remove(size_t cost) {
  records -= std::min<size_t>(records, 1);
  bytes -= std::min(bytes, cost);
}

bool IncomingMessageList::Push(const job_unit_context& record) {
  const bool stored = Store(record);
  if (stored) SignalArrival();
  return stored;
}

bool IncomingMessageList::Store(const job_unit_context& record) {
  if (IsInternalPost(record) && !IsBridgeRequest(record)) return first_.Push(record);
  return StoreBounded(record);
}

bool IncomingMessageList::StoreBounded(const job_unit_context& record) {
  std::unique_lock<std::mutex> lock(roomsMutex_);
  Room& room = RoomFor(record);
  const bool stranger = &room == &strangerRoom_;
  const size_t cost = CostIn(room, record);
  if (!room.Fits(cost) || (stranger && !StrangerHasRoomFor(record, cost))) {
    const bool startsBurst = room.drops.Count(NowSeconds());
    const Room held = room;
    lock.unlock();
    if (startsBurst) ReportDrop(held, record);
    std::free(record.data_buffer);
    return false;
  }
  if (!ListOf(room).Push(record)) return false;
  room.Add(cost);
  if (stranger) strangerBytes_[record.Str] += cost;
  return true;
}

IncomingMessageList::Room& IncomingMessageList::RoomFor(const job_unit_context& record) {
  if (IsBridgeRequest(record)) return bridge_;
  return knownSources_.count(record.Str) > 0 ? known_ : strangerRoom_;
}

size_t IncomingMessageList::CostIn(const Room& room, const job_unit_context& record) const {
  return HeldRecordBytes(record) + (&room == &strangerRoom_ ? StrangerEntryBytes(record) : 0);
}

bool IncomingMessageList::StrangerHasRoomFor(const job_unit_context& record, size_t cost) const {
  const auto held = strangerBytes_.find(record.Str);
  return (held == strangerBytes_.end() ? 0 : held->second) + cost <= kMaxBytesPerStranger;
}

LockedJobList<job_unit_context>& IncomingMessageList::ListOf(const Room& room) {
  if (&room == &known_) return knownRecords_;
  return &room == &strangerRoom_ ? strangers_ : first_;
}

std::list<job_unit_context> IncomingMessageList::Take() {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  std::list<job_unit_context> taken = first_.TakeAll();
  bridge_.Clear();
  taken.splice(taken.end(), TakeFrom(knownRecords_, known_, kKnownPerTake));
  std::list<job_unit_context> strangers = TakeFrom(strangers_, strangerRoom_, kStrangersPerTake);
  ForgetStrangers(strangers);
  taken.splice(taken.end(), strangers);
  return taken;
}

std::list<job_unit_context> IncomingMessageList::TakeFrom(LockedJobList<job_unit_context>& records, Room& room,
                                                          size_t count) {
  std::list<job_unit_context> taken = records.TakeFirst(count);
  for (const job_unit_context& record : taken) room.Remove(CostIn(room, record));
  return taken;
}

void IncomingMessageList::ForgetStrangers(const std::list<job_unit_context>& taken) {
  for (const job_unit_context& record : taken) {
    const size_t cost = CostIn(strangerRoom_, record);
    const auto held = strangerBytes_.find(record.Str);
    if (held == strangerBytes_.end()) continue;
    held->second -= std::min(held->second, cost);
    if (held->second == 0) strangerBytes_.erase(held);
  }
}

bool IncomingMessageList::NetworkMessagesWaiting() {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  return known_.records > 0 || strangerRoom_.records > 0;
}

void IncomingMessageList::SetKnownSources(std::set<std::string> addresses) {
  std::lock_guard<std::mutex> lock(roomsMutex_);
  knownSources_ = std::move(addresses);
}

void IncomingMessageList::ReportDrop(const Room& held, const job_unit_context& record) const {
  const std::string source =
      IsInternalPost(record) ? std::string("the bridge") : record.Str + ":" + std::to_string(record.remote_port);
  LogToFile("a+", logPath_,
            " [WARNING] incoming message list full: dropping new %s (first: code %u from %s; %zu held, counted at "
            "%zu bytes); %llu dropped in the burst before ",
            held.what, record.message_code, source.c_str(), held.records, held.bytes,
            static_cast<unsigned long long>(held.drops.PreviousBurstSize()));
}
