#include "agent/BridgeReplyList.h"

#include <cstdlib>

#include "common/base/RecursiveMutex.h"

namespace {
constexpr uint32_t kLastBridgeSequenceNumber = 4000000000u;
}

uint32_t AdvanceBridgeSequenceNumber(uint32_t& stored) {
  const uint32_t next = stored + 1;
  stored = next > kLastBridgeSequenceNumber ? 1 : next;
  return next;
}

BridgeReplyList::BridgeReplyList() { CreateRecursiveMutex(&mutex_, "m_localBridgeCriticalSection; "); }

BridgeReplyList::~BridgeReplyList() {
  for (job_unit_context& reply : replies_) std::free(reply.data_buffer);
  DestroyMutex(&mutex_);
}

uint32_t BridgeReplyList::NextSequenceNumber() {
  MutexGuard guard(&mutex_, " Enter m_localBridgeCriticalSection");
  // Without the lock a number is still handed out: a request must not stall.
  return AdvanceBridgeSequenceNumber(sequenceNumber_);
}

void BridgeReplyList::Queue(job_unit_context reply) {
  reply.datatype = 3;
  const uint32_t session = reply.session_ssrc;
  {
    MutexGuard guard(&mutex_, " Enter m_localBridgeCriticalSection");
    bool filed = false;
    if (guard.Held()) {
      try {
        replies_.push_back(reply);
        filed = true;
      } catch (...) {
      }
    }
    if (!filed) {
      std::free(reply.data_buffer);
      return;
    }
  }
  WakeWaitersFor(session);
}

void BridgeReplyList::WakeWaitersFor(uint32_t sessionId) {
  // Notified under the lock: a waiter's signal lives only while it is listed.
  std::lock_guard<std::mutex> lock(waitersMutex_);
  for (Waiter* waiter : waiters_) {
    if (waiter->sessionId != sessionId) continue;
    waiter->filed = true;
    waiter->signal.notify_one();
  }
}

bool BridgeReplyList::WaitAndTake(uint32_t sessionId, std::chrono::milliseconds timeout, job_unit_context& reply) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Waiter waiter;
  waiter.sessionId = sessionId;
  {
    // Listed before the first look, so a reply filed after it wakes this wait.
    std::lock_guard<std::mutex> lock(waitersMutex_);
    waiters_.push_back(&waiter);
  }
  bool taken = Take(sessionId, reply);
  std::unique_lock<std::mutex> lock(waitersMutex_);
  if (!taken) waiter.signal.wait_until(lock, deadline, [&waiter] { return waiter.filed; });
  waiters_.remove(&waiter);
  lock.unlock();
  return taken || Take(sessionId, reply);
}

bool BridgeReplyList::Take(uint32_t sessionId, job_unit_context& reply) {
  MutexGuard guard(&mutex_, " Enter m_localBridgeCriticalSection");
  if (!guard.Held()) return false;
  for (auto entry = replies_.begin(); entry != replies_.end(); ++entry) {
    if (entry->session_ssrc != sessionId) continue;
    reply.CopyFrom(&*entry);
    replies_.erase(entry);
    return true;
  }
  return false;
}

std::list<job_unit_context> BridgeReplyList::TakeStale(bool all, time_t now) {
  std::list<job_unit_context> stale;
  MutexGuard guard(&mutex_, " Enter m_localBridgeSharedData");
  if (!guard.Held()) return stale;
  for (auto entry = replies_.begin(); entry != replies_.end();) {
    const auto next = std::next(entry);
    if (all || now - entry->created > kMaxAgeSeconds) stale.splice(stale.end(), replies_, entry);
    entry = next;
  }
  return stale;
}
