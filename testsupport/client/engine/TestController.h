#pragma once
// Test helpers for the controller: a clock that the test moves by hand and
// that does not sleep (its pauses move both of its clocks on), and a controller with its components allocated in a
// scratch data folder but no engine threads running.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/OrvikCommon.h"
#include "common/base/Settings.h"
#include "testsupport/TestSupport.h"

class FakeClock : public Clock {
 public:
  explicit FakeClock(time_t now) : now_(now) {}

  time_t Now() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  int64_t WallMs() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t{now_} * 1000 + wallSubsecondMs_;
  }
  // The steady clock runs on by itself (the threads of the engine wait on
  // it) unless HoldSteadyNow was called: it then moves only with the test's
  // pauses and AdvanceMs, from zero.
  std::chrono::steady_clock::time_point SteadyNow() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!steadyNowHeld_) return Clock::SteadyNow();
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(steadyMs_));
  }
  // From now on SteadyNow moves only with the test: what is limited over it
  // (the BUSY answers) earns nothing back while the test runs, and the
  // encoder's passes are as far apart as the test says.
  void HoldSteadyNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    steadyNowHeld_ = true;
  }
  // Records the pause and moves the time on by its whole seconds (see
  // CountSubsecondPauses).
  void Pause(std::chrono::microseconds duration) const override {
    std::function<void(int)> hook;
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pauses_.push_back(duration);
      steadyMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
      if (countSubsecondPauses_) {
        unsecondedPause_ += duration;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(unsecondedPause_);
        now_ += seconds.count();
        unsecondedPause_ -= seconds;
      } else {
        now_ += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
      }
      hook = onPause_;
      count = static_cast<int>(pauses_.size());
    }
    if (hook) hook(count);
  }

  // From now on short pauses add up: ten pauses of 100 ms move the time on
  // by one second.
  void CountSubsecondPauses() {
    std::lock_guard<std::mutex> lock(mutex_);
    countSubsecondPauses_ = true;
  }
  void Set(time_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = now;
    wallSubsecondMs_ = 0;
  }
  // The wall clock to the millisecond; Now() reads its whole seconds.
  void SetWallMs(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = static_cast<time_t>(ms / 1000);
    wallSubsecondMs_ = ms % 1000;
  }
  void AdvanceMs(int64_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    steadyMs_ += milliseconds;
  }
  std::vector<std::chrono::microseconds> Pauses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
  }
  // Called after each pause with the number of pauses so far.
  void OnPause(std::function<void(int)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onPause_ = std::move(hook);
  }

 private:
  mutable std::mutex mutex_;
  mutable time_t now_;
  int64_t wallSubsecondMs_ = 0;
  mutable int64_t steadyMs_ = 0;
  mutable std::vector<std::chrono::microseconds> pauses_;
  bool countSubsecondPauses_ = false;
  bool steadyNowHeld_ = false;
  mutable std::chrono::microseconds unsecondedPause_{0};
  std::function<void(int)> onPause_;
};

// Wraps a controller class so that it starts as the engine start leaves it,
// minus the threads, receivers and bridge.
template <class Controller>
class Prepared : public Controller {
 public:
  static constexpr time_t kStart = 1700000000;

  Prepared() {
    setenv("VISTREL_USER_ROOT", scratch_.Path().c_str(), 1);
    setenv("VISTREL_SHARED_ROOT", (scratch_.Path() + "/shared").c_str(), 1);
    std::filesystem::create_directories(scratch_.Path() + settings::kDataFolderLayout);
    this->SetClock(clock_);
    this->AllocComponents();
    this->Session()->ResetForStart(kStart);
  }

  FakeClock& TestClock() { return *clock_; }
  std::string Log() const { return ReadWholeFile(this->MainLogPath()); }

 private:
  ScratchFolder scratch_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(kStart);
};

// Waits up to five seconds for `done`; true when it came.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
