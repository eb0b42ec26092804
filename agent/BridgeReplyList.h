#pragma once
// The replies that the engine queues for waiting bridge requests, found by the
// request's bridge sequence number, and the numbers themselves. The manager
// thread writes; the bridge's worker threads take and clean.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>

#include "common/base/JobUnitContext.h"

// Advances a bridge sequence number: returns stored + 1, and restarts the
// stored number at 1 once the result passes 4,000,000,000.
uint32_t AdvanceBridgeSequenceNumber(uint32_t& stored);

class BridgeReplyList {
 public:
  static constexpr time_t kMaxAgeSeconds = 60;

  BridgeReplyList();
  // Drops every reply left, with its buffer.
  ~BridgeReplyList();
  BridgeReplyList(const BridgeReplyList&) = delete;
  BridgeReplyList& operator=(const BridgeReplyList&) = delete;

  uint32_t NextSequenceNumber();
  // Appends the reply as a bridge message (datatype 3); takes its buffer.
  void Queue(job_unit_context reply);
  // Takes out the first reply for `sessionId`: all its fields but uname pass
  // to `reply`, the buffer with them. False when there is none.
  bool Take(uint32_t sessionId, job_unit_context& reply);
  // Takes out every reply (`all`) or those more than 60 whole seconds older
  // than `now`; the caller frees their buffers.
  std::list<job_unit_context> TakeStale(bool all, time_t now);
  // Take, waiting up to `timeout` for the reply: wakes as soon as the reply
  // is filed rather than at the end of a poll period.
  bool WaitAndTake(uint32_t sessionId, std::chrono::milliseconds timeout, job_unit_context& reply);

 private:
  pthread_mutex_t mutex_;
  std::list<job_unit_context> replies_;
  uint32_t sequenceNumber_ = 1;

  // A bridge worker waiting for the reply to its request; woken alone when
  // that reply is filed.
  struct Waiter {
    uint32_t sessionId = 0;
    bool filed = false;
    std::condition_variable signal;
  };
  void WakeWaitersFor(uint32_t sessionId);
  std::mutex waitersMutex_;
  std::list<Waiter*> waiters_;
};
