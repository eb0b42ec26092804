// The worker pool: its bounds under a flood of lookups, the room and the
// worker it keeps for other tasks, and what its destruction frees and waits
// for. Workers are held busy at a gate the test opens; waits on counts have a
// limit so that a fault fails the test rather than hanging it.

#include "agent/WorkerPool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr uint8_t kHostRegistration = 5;
constexpr uint8_t kUserHostListLookup = 6;
constexpr uint8_t kUserNumericIdLookup = 7;
constexpr uint8_t kSessionReport = 8;
constexpr uint8_t kCriticalSessionReport = 9;
constexpr uint8_t kKillTargetNotification = 12;
constexpr auto kFaultLimit = 10s;

// Held tasks wait here until the test opens it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Declared after a pool, opens the gate before the pool is destroyed, so that
// a failed assertion does not leave the destruction waiting on held tasks.
class GateOpenedOnExit {
 public:
  explicit GateOpenedOnExit(Gate& gate) : gate_(gate) {}
  ~GateOpenedOnExit() { gate_.Open(); }
  GateOpenedOnExit(const GateOpenedOnExit&) = delete;
  GateOpenedOnExit& operator=(const GateOpenedOnExit&) = delete;

 private:
  Gate& gate_;
};

class Counter {
 public:
  void Add(int amount) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      value_ += amount;
    }
    changed_.notify_all();
  }
  int Value() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  // True once the count is `value`; false when `limit` passed first.
  bool WaitFor(int value, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return value_ == value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// What the tasks of one kind tell the test.
struct TaskBook {
  Counter alive;
  Counter started;
  Counter finished;
};

// What a task owns, counted in its book while it lives; a task the pool
// loses shows here and as a leak.
struct BookedPayload {
  explicit BookedPayload(TaskBook& book) : book(book) { book.alive.Add(1); }
  ~BookedPayload() { book.alive.Add(-1); }
  TaskBook& book;
};

// A task built the way the agent builds one: a callable that owns its
// payload by a move-only capture.
std::unique_ptr<WorkerPoolTask> Booked(TaskBook& book, std::function<void()> body = nullptr) {
  return MakeWorkerPoolTask([payload = std::make_unique<BookedPayload>(book), body = std::move(body)] {
    payload->book.started.Add(1);
    if (body) body();
    payload->book.finished.Add(1);
  });
}

std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string name = ReadWholeFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

size_t CountThreadsNamed(const std::string& name) {
  size_t count = 0;
  for (const std::string& each : ThreadNames()) count += each == name;
  return count;
}

size_t CountLinesWith(const std::string& path, const std::string& text) {
  std::istringstream lines(ReadWholeFile(path));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

class WorkerPoolTest : public ::testing::Test {
 protected:
  // ThreadSanitizer starts a helper thread of its own with the process's first
  // thread; one started here keeps it out of the tests' thread counts.
  static void SetUpTestSuite() { std::thread([] {}).join(); }

  size_t DropLines(const std::string& reasonOrType) const { return CountLinesWith(logPath_, reasonOrType); }

  // Occupies every worker of `pool` with a task held at `gate_`.
  void HoldEveryWorker(WorkerPool& pool) {
    for (size_t i = 0; i < WorkerPool::kWorkerCount; ++i) {
      ASSERT_TRUE(pool.Submit(kKillTargetNotification, Booked(held_, [this] { gate_.Pass(); })));
    }
    ASSERT_TRUE(held_.started.WaitFor(WorkerPool::kWorkerCount, kFaultLimit));
  }

  ScratchFolder folder_;
  const LogPathHolder logPath_{folder_.File("agent.log")};
  Gate gate_;
  TaskBook held_;
};

TEST_F(WorkerPoolTest, LookupFloodKeepsItsBoundsAndLeavesRegistrationsAndReportsAWorker) {
  constexpr int kFlood = 10000;
  constexpr int kMidFlood = kFlood / 2;
  TaskBook lookups;
  TaskBook others;
  std::mutex timesMutex;
  std::vector<std::chrono::steady_clock::duration> waits;
  const auto timedTask = [&](SteadyTime submitted) {
    return Booked(others, [&, submitted] {
      std::lock_guard<std::mutex> lock(timesMutex);
      waits.push_back(std::chrono::steady_clock::now() - submitted);
    });
  };
  const size_t threadsBefore = ThreadNames().size();
  int accepted = 0;
  int dropped = 0;
  {
    WorkerPool pool(logPath_);
    const GateOpenedOnExit release(gate_);
    EXPECT_EQ(CountThreadsNamed("worker"), 0u) << "workers start only when work comes";
    for (int i = 0; i < kFlood; ++i) {
      (pool.Submit(kUserNumericIdLookup, Booked(lookups, [this] { gate_.Pass(); })) ? accepted : dropped)++;
      if (i == kMidFlood) {
        EXPECT_TRUE(pool.Submit(kHostRegistration, timedTask(std::chrono::steady_clock::now())));
        EXPECT_TRUE(pool.Submit(kSessionReport, timedTask(std::chrono::steady_clock::now())));
      }
    }
    ASSERT_TRUE(others.finished.WaitFor(2, kFaultLimit));
    for (const auto wait : waits) EXPECT_LT(wait, 1s);

    EXPECT_EQ(lookups.started.Value(), static_cast<int>(WorkerPool::kLookupWorkerLimit))
        << "lookups hold every worker but the last";
    EXPECT_LE(ThreadNames().size(), threadsBefore + WorkerPool::kWorkerCount);
    EXPECT_EQ(CountThreadsNamed("worker"), WorkerPool::kWorkerCount);
    EXPECT_GE(accepted, static_cast<int>(WorkerPool::kLookupQueueCapacity));
    EXPECT_LE(accepted, static_cast<int>(WorkerPool::kLookupQueueCapacity + WorkerPool::kLookupWorkerLimit));
    EXPECT_EQ(accepted + dropped, kFlood);
    EXPECT_EQ(DropLines("WorkerTask type 7 dropped: the worker queue is full"), static_cast<size_t>(dropped));
    EXPECT_EQ(DropLines("dropped"), static_cast<size_t>(dropped)) << "one line per drop, none for the others";
  }
  EXPECT_EQ(lookups.alive.Value(), 0);
  EXPECT_EQ(others.alive.Value(), 0);
  EXPECT_EQ(ThreadNames().size(), threadsBefore) << "the pool joins its workers";
}

TEST_F(WorkerPoolTest, LookupsFillOnlyTheirShareOfTheQueueAndOtherTasksTheRest) {
  constexpr size_t kOverflow = 8;
  TaskBook queued;
  {
    WorkerPool pool(logPath_);
    const GateOpenedOnExit release(gate_);
    ASSERT_NO_FATAL_FAILURE(HoldEveryWorker(pool));
    size_t lookups = 0;
    for (size_t i = 0; i < WorkerPool::kLookupQueueCapacity + kOverflow; ++i) {
      lookups += pool.Submit(kUserHostListLookup, Booked(queued));
    }
    size_t reports = 0;
    const size_t roomLeft = WorkerPool::kQueueCapacity - WorkerPool::kLookupQueueCapacity;
    for (size_t i = 0; i < roomLeft + kOverflow; ++i) reports += pool.Submit(kCriticalSessionReport, Booked(queued));
    EXPECT_FALSE(pool.Submit(kHostRegistration, Booked(queued)));

    EXPECT_EQ(lookups, WorkerPool::kLookupQueueCapacity);
    EXPECT_EQ(reports, roomLeft);
    EXPECT_EQ(DropLines("WorkerTask type 6 dropped: the worker queue is full"), kOverflow);
    EXPECT_EQ(DropLines("WorkerTask type 9 dropped: the worker queue is full"), kOverflow);
    EXPECT_EQ(DropLines("WorkerTask type 5 dropped: the worker queue is full"), 1u);
    EXPECT_EQ(queued.alive.Value(), static_cast<int>(WorkerPool::kQueueCapacity)) << "dropped tasks are freed at once";
  }
  EXPECT_EQ(queued.alive.Value(), 0);
}

TEST_F(WorkerPoolTest, DestroyingFreesQueuedTasksUnrunAndWaitsForRunningOnes) {
  constexpr int kQueued = 10;
  const size_t threadsBefore = ThreadNames().size();
  auto pool = std::make_unique<WorkerPool>(logPath_);
  const GateOpenedOnExit release(gate_);
  ASSERT_NO_FATAL_FAILURE(HoldEveryWorker(*pool));
  TaskBook queued;
  for (int i = 0; i < kQueued; ++i) ASSERT_TRUE(pool->Submit(kSessionReport, Booked(queued)));

  int finishedWhenDestroyed = -1;
  std::thread destroyer([&] {
    pool.reset();
    finishedWhenDestroyed = held_.finished.Value();
  });
  EXPECT_TRUE(queued.alive.WaitFor(0, kFaultLimit)) << "queued tasks are freed while running ones still hold";
  EXPECT_EQ(queued.started.Value(), 0);
  gate_.Open();
  destroyer.join();

  EXPECT_EQ(finishedWhenDestroyed, static_cast<int>(WorkerPool::kWorkerCount));
  EXPECT_EQ(held_.alive.Value(), 0);
  EXPECT_EQ(ThreadNames().size(), threadsBefore);
}

class PoolWhoseWorkersCannotStart : public WorkerPool {
 public:
  using WorkerPool::WorkerPool;

 protected:
  int StartWorkerThread(std::thread&) override { return EAGAIN; }
};

TEST_F(WorkerPoolTest, TaskWhoseWorkerCannotStartIsDroppedAndTheProcessGoesOn) {
  TaskBook book;
  PoolWhoseWorkersCannotStart pool(logPath_);
  EXPECT_FALSE(pool.Submit(kHostRegistration, Booked(book)));
  EXPECT_EQ(book.alive.Value(), 0);
  EXPECT_EQ(book.started.Value(), 0);
  EXPECT_EQ(DropLines("WorkerTask type 5 dropped: no worker could start (" + std::string(std::strerror(EAGAIN)) + ")"),
            1u);
}

TEST_F(WorkerPoolTest, TaskThatThrowsIsLoggedAndThePoolServesOn) {
  TaskBook book;
  {
    WorkerPool pool(logPath_);
    ASSERT_TRUE(pool.Submit(kSessionReport, Booked(book, [] { throw std::runtime_error("no answer"); })));
    ASSERT_TRUE(book.started.WaitFor(1, kFaultLimit));
    ASSERT_TRUE(pool.Submit(kSessionReport, Booked(book)));
    EXPECT_TRUE(book.finished.WaitFor(1, kFaultLimit));
  }
  EXPECT_EQ(book.alive.Value(), 0);
  EXPECT_EQ(book.started.Value(), 2);
  EXPECT_EQ(DropLines("WorkerTask type 8 failed: no answer"), 1u);
}

}  // namespace
