#include "client/engine/GuiJobList.h"

#include <thread>

std::shared_ptr<GuiAnswer> GuiJobList::Post(const job_unit_context& command) {
  auto answer = std::make_shared<GuiAnswer>();
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(GuiJob{command, answer});
  return answer;
}

void GuiJobList::PostWithoutAnswer(const job_unit_context& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(GuiJob{command, nullptr});
}

std::optional<GuiJob> GuiJobList::TakeFirst() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  GuiJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

size_t GuiJobList::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size();
}

int GuiJobList::WaitForAnswer(const GuiAnswer& answer, int timeoutMs) {
  int remaining = timeoutMs;
  do {
    const int value = answer.Get();
    if (value >= 0) return value;
    std::this_thread::sleep_for(kPollPeriod);
    remaining -= static_cast<int>(kPollPeriod.count());
  } while (remaining >= 0);
  return GuiAnswer::kNone;
}
