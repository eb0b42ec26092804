#include "agent/WorkerPool.h"

#include <cstring>
#include <exception>
#include <system_error>

#include "agent/WorkerTask.h"
#include "common/base/Log.h"
#include "common/base/ThreadName.h"

// The task types that look a user up on the web service.
bool WorkerPool::IsLookup(uint8_t type) {
  return type == WTASK_REQUEST_USER_HOST_LIST || type == WTASK_REQUEST_USER_NUMERIC_ID;
}

WorkerPool::WorkerPool(const LogPathHolder& logPath) : logPath_(logPath) {
  queue_.reserve(kQueueCapacity);
  workers_.reserve(kWorkerCount);
}

WorkerPool::~WorkerPool() {
  std::vector<QueuedTask> unrun;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    unrun.swap(queue_);
    queuedLookups_ = 0;
  }
  taskQueued_.notify_all();
  unrun.clear();  // outside the lock: a task's clean-up may take time
  for (std::thread& worker : workers_) worker.join();
}

bool WorkerPool::Submit(uint8_t type, std::unique_ptr<WorkerPoolTask> task) {
  std::string refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = Enqueue(type, task);
  }
  if (refusal.empty()) {
    taskQueued_.notify_one();
    return true;
  }
  task.reset();  // outside the lock, as everything a task owns is freed
  LogToFile("a+", logPath_, "WorkerTask type %u dropped: %s", type, refusal.c_str());
  return false;
}

std::string WorkerPool::Enqueue(uint8_t type, std::unique_ptr<WorkerPoolTask>& task) {
  if (stopping_) return "the worker pool is stopping";
  if (!HasRoomFor(type)) return "the worker queue is full";
  if (queue_.size() + 1 > freeWorkers_ && workers_.size() < kWorkerCount) {
    std::thread worker;
    const int error = StartWorkerThread(worker);
    if (error != 0) return std::string("no worker could start (") + std::strerror(error) + ")";
    workers_.push_back(std::move(worker));
    ++freeWorkers_;
  }
  if (IsLookup(type)) ++queuedLookups_;
  queue_.push_back({type, std::move(task)});
  return {};
}

int WorkerPool::StartWorkerThread(std::thread& thread) {
  try {
    thread = std::thread([this] { RunWorker(); });
    return 0;
  } catch (const std::system_error& failure) {
    return failure.code().value();
  }
}

void WorkerPool::RunWorker() {
  NameThisThread("worker");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    taskQueued_.wait(lock, [this] { return stopping_ || NextRunnable() != queue_.end(); });
    if (stopping_) return;
    QueuedTask next = TakeNextRunnable();
    lock.unlock();
    try {
      next.task->Run();
    } catch (const std::exception& failure) {
      LogToFile("a+", logPath_, "WorkerTask type %u failed: %s", next.type, failure.what());
    }
    next.task.reset();  // what the task owns is freed on its worker, outside the lock
    lock.lock();
    ++freeWorkers_;
    if (IsLookup(next.type)) --runningLookups_;
  }
}

bool WorkerPool::HasRoomFor(uint8_t type) const {
  if (queue_.size() >= kQueueCapacity) return false;
  return !IsLookup(type) || queuedLookups_ < kLookupQueueCapacity;
}

std::vector<WorkerPool::QueuedTask>::iterator WorkerPool::NextRunnable() {
  const bool lookupsMayRun = runningLookups_ < kLookupWorkerLimit;
  for (auto queued = queue_.begin(); queued != queue_.end(); ++queued) {
    if (lookupsMayRun || !IsLookup(queued->type)) return queued;
  }
  return queue_.end();
}

WorkerPool::QueuedTask WorkerPool::TakeNextRunnable() {
  const auto runnable = NextRunnable();
  QueuedTask taken = std::move(*runnable);
  queue_.erase(runnable);
  --freeWorkers_;
  if (IsLookup(taken.type)) {
    --queuedLookups_;
    ++runningLookups_;
  }
  return taken;
}
