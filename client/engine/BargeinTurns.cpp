#include "client/engine/BargeinTurns.h"

BargeinTurns::Turn BargeinTurns::Admit(uint16_t mode, const std::function<bool(Turn)>& start) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_.store(mode);
  if (stopping_ || running_ >= kMaximumPlayers) return kNoTurn;
  const Turn turn = newest_ + 1;
  if (!start(turn)) return kNoTurn;
  newest_ = turn;
  ++running_;
  changed_.notify_all();
  return turn;
}

bool BargeinTurns::IsSuperseded(Turn turn) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsSupersededLocked(turn);
}

bool BargeinTurns::AwaitEngine(Turn turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return engineHolder_ == kNoTurn || IsSupersededLocked(turn); });
  if (IsSupersededLocked(turn)) return false;
  engineHolder_ = turn;
  return true;
}

void BargeinTurns::ReleaseEngine(Turn turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (engineHolder_ != turn) return;
  engineHolder_ = kNoTurn;
  changed_.notify_all();
}

bool BargeinTurns::SetModeIfNewest(Turn turn, uint16_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (IsSupersededLocked(turn)) return false;
  mode_.store(mode);
  return true;
}

void BargeinTurns::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  changed_.notify_all();
}

size_t BargeinTurns::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void BargeinTurns::StopAndWait() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return running_ == 0; });
}
