#pragma once
// The few threads that carry the agent's worker tasks (web-service requests
// that take seconds each).
//
// Why a pool and not a detached thread per task: remote datagrams set tasks
// off (lookups of names nobody knows, commands naming unknown users), so a
// thread per task let any sender grow the process's threads without bound,
// and a thread that failed to start ended the process. Here a fixed number of
// workers, each started when work first finds no free worker and then kept,
// take tasks from a bounded queue. A task that finds no room, or whose worker
// cannot start, is dropped with one log line naming its type; the process
// goes on. The pool owns its workers and joins them when it is destroyed.
//
// Lookups (task types 6 and 7) are what a flood brings. They may fill only
// part of the queue and never occupy the last worker, so host registrations
// and reports still find room and a worker while lookups pile up.
//
// Ownership: a submitted task belongs to the pool. It is destroyed exactly
// once, on the worker after it ran, or at once when it is dropped, or with
// the pool when it was still queued; what it owns (payload, settings
// snapshot) goes with it. Threads: Submit from any thread, tasks included.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/base/LogPathHolder.h"

class WorkerPoolTask {
 public:
  virtual ~WorkerPoolTask() = default;
  virtual void Run() = 0;
};

// Wraps a callable (move-only ones too) as a task; the callable's captures
// are what the task owns.
template <typename Callable>
std::unique_ptr<WorkerPoolTask> MakeWorkerPoolTask(Callable&& callable) {
  class CallableTask : public WorkerPoolTask {
   public:
    explicit CallableTask(Callable&& c) : callable_(std::forward<Callable>(c)) {}
    void Run() override { callable_(); }

   private:
    std::decay_t<Callable> callable_;
  };
  return std::make_unique<CallableTask>(std::forward<Callable>(callable));
}

class WorkerPool {
 public:
  static constexpr size_t kWorkerCount = 4;
  static constexpr size_t kQueueCapacity = 64;
  // Of the queue's places, at most this many hold lookups.
  static constexpr size_t kLookupQueueCapacity = 32;
  // Lookups run on all workers but the last.
  static constexpr size_t kLookupWorkerLimit = kWorkerCount - 1;

  static bool IsLookup(uint8_t type);

  // Drop lines go to the file that `logPath` names when they are written:
  // the owner's holder, which follows the log's rotation and outlives the
  // pool.
  explicit WorkerPool(const LogPathHolder& logPath);
  WorkerPool(LogPathHolder&&) = delete;
  // Frees the queued tasks unrun, lets the running ones finish and joins
  // every worker.
  virtual ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; false when it was dropped (and so already destroyed).
  bool Submit(uint8_t type, std::unique_ptr<WorkerPoolTask> task);

 protected:
  // Starts `thread` as a worker; 0, or the error number when it cannot
  // start. Virtual so that tests can refuse a start.
  virtual int StartWorkerThread(std::thread& thread);

 private:
  struct QueuedTask {
    uint8_t type;
    std::unique_ptr<WorkerPoolTask> task;
  };

  // Under the lock: queues the task (taking it) and starts a worker when the
  // queued work outnumbers the free workers. Empty, or why it was refused.
  std::string Enqueue(uint8_t type, std::unique_ptr<WorkerPoolTask>& task);
  void RunWorker();
  bool HasRoomFor(uint8_t type) const;
  // The oldest queued task a worker may take now, or queue_.end().
  std::vector<QueuedTask>::iterator NextRunnable();
  QueuedTask TakeNextRunnable();

  const LogPathHolder& logPath_;
  std::mutex mutex_;
  std::condition_variable taskQueued_;
  // Guarded by mutex_; the queue's storage is reserved once.
  std::vector<QueuedTask> queue_;
  std::vector<std::thread> workers_;
  size_t freeWorkers_ = 0;  // started and not running a task
  size_t queuedLookups_ = 0;
  size_t runningLookups_ = 0;
  bool stopping_ = false;
};
