#include "client/engine/GuiJobList.h"

#include <algorithm>

void GuiAnswer::Set(int answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = answer;
  }
  answered_.notify_all();
}

int GuiAnswer::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

int GuiAnswer::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  answered_.wait_for(lock, timeout, [this] { return value_ >= 0; });
  return value_ >= 0 ? value_ : kNone;
}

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
  return answer.WaitFor(std::chrono::milliseconds(std::max(timeoutMs, 0)));
}
