#pragma once
// Window commands for the main thread. Any thread posts; the command timer
// takes one job per tick. A thread that needs the user's answer waits on the
// answer slot of its own job, so an answer can never reach another waiter.

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "common/base/JobUnitContext.h"

// Where the main thread leaves the answer to one job; the waiting thread
// wakes as it comes.
class GuiAnswer {
 public:
  static constexpr int kNone = -1;
  static constexpr int kYes = 1;  // also "acknowledged"
  static constexpr int kNo = 2;

  void Set(int answer);
  int Get() const;
  // The answer once there is one, or kNone after `timeout`.
  int WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable answered_;
  int value_ = kNone;
};

struct GuiJob {
  job_unit_context command;
  std::shared_ptr<GuiAnswer> answer;  // null when nobody waits for one
};

class GuiJobList {
 public:
  GuiJobList() = default;
  GuiJobList(const GuiJobList&) = delete;
  GuiJobList& operator=(const GuiJobList&) = delete;

  // Appends a job with a fresh answer slot and returns the slot.
  std::shared_ptr<GuiAnswer> Post(const job_unit_context& command);
  // Appends a job that nobody waits for.
  void PostWithoutAnswer(const job_unit_context& command);
  std::optional<GuiJob> TakeFirst();
  size_t Size();

  // Waits until the slot holds an answer or `timeoutMs` ran out; returns the
  // answer or GuiAnswer::kNone.
  static int WaitForAnswer(const GuiAnswer& answer, int timeoutMs);

 private:
  std::mutex mutex_;
  std::list<GuiJob> jobs_;
};
