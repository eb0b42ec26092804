#pragma once
// For the agent's tests: what a datagram receiver delivers on its own thread,
// kept for the test thread to wait for.

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "common/base/JobUnitContext.h"

class AgentTestInbox {
 public:
  ~AgentTestInbox() {
    for (job_unit_context& job : jobs_) std::free(job.data_buffer);
  }

  // A receive or application callback; keeps the message and its buffer.
  static int Collect(int /*unused*/, job_unit_context* job, void* inbox) {
    auto* self = static_cast<AgentTestInbox*>(inbox);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->jobs_.push_back(*job);
    return 0;
  }

  // Every message so far once at least `count` arrived or three seconds passed.
  std::vector<job_unit_context> WaitFor(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() >= count || std::chrono::steady_clock::now() > deadline) return jobs_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::mutex mutex_;
  std::vector<job_unit_context> jobs_;
};
