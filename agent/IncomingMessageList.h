#pragma once
// The agent's incoming message list: received datagrams, worker-task results,
// bridge requests and the agent's own posts, appended from any thread and
// taken whole by the manager thread's step.
//
// Between two takes, messages from the network may hold at most
// kMaxNetworkBytes: the manager thread can be held up for seconds (a prompt, a
// logoff's waits) while datagrams keep coming. Beyond that, new network
// messages are dropped, with one log line per burst; internal posts always
// get in.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

class IncomingMessageList {
 public:
  // A call's media, a few hundred kilobytes a second, over the 30 s that the
  // longest prompt holds the manager thread, with room to spare.
  static constexpr size_t kMaxNetworkBytes = 16u << 20;

  explicit IncomingMessageList(const std::string& logPath) : logPath_(logPath) {}

  // Appends a copy; the list takes over the data buffer. False, with the
  // buffer freed, when the record is dropped or cannot be stored.
  bool Push(const job_unit_context& record);
  // Every record in arrival order; the caller now owns their buffers.
  std::list<job_unit_context> TakeAll();
  // Called on the producer's thread after every record taken in, so that the
  // consumer need not look for work on a timer. Set it before any producer
  // runs.
  void SetArrivalHook(std::function<void()> hook) { arrivalHook_ = std::move(hook); }
  // Runs the arrival hook for work handed to the consumer past this list.
  void SignalArrival() const {
    if (arrivalHook_) arrivalHook_();
  }

 private:
  bool Store(const job_unit_context& record);
  void ReportDrop(const job_unit_context& record);

  const std::string logPath_;
  std::function<void()> arrivalHook_;
  LockedJobList<job_unit_context> records_;
  std::atomic<size_t> networkBytes_{0};
  std::mutex dropsMutex_;
  DropBurst drops_;
};
