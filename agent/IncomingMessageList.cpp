#include "agent/IncomingMessageList.h"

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
  if (!IsInternalPost(record)) {
    if (networkBytes_.fetch_add(record.length) + record.length > kMaxNetworkBytes) {
      networkBytes_ -= record.length;
      ReportDrop(record);
      std::free(record.data_buffer);
      return false;
    }
    if (!records_.Push(record)) {
      networkBytes_ -= record.length;
      return false;
    }
    return true;
  }
  return records_.Push(record);
}

std::list<job_unit_context> IncomingMessageList::TakeAll() {
  std::list<job_unit_context> taken = records_.TakeAll();
  size_t network = 0;
  for (const job_unit_context& record : taken)
    if (!IsInternalPost(record)) network += record.length;
  networkBytes_ -= network;
  return taken;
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
