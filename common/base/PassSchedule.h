#pragma once
// When a loop that runs periodic rules must run its next pass. Each rule says
// when it next has work: the rules that count whole seconds of the wall clock
// name the second at which they fall due, the rules that count passes (or
// left work for the next one) ask for the next pass within the pass gap. The
// loop sleeps until the earliest of them, unless a producer wakes it first.
// A rule that names nothing waits for the work that producers bring.

#include <chrono>
#include <cstdint>
#include <optional>

class PassSchedule {
 public:
  // How soon the next pass comes while a rule counts passes.
  static constexpr std::chrono::milliseconds kPassGap{30};
  // A second-counting rule is woken this long after its second begins: the
  // whole seconds that the rules read (time()) may lag the finer clock that
  // measures the wait by a tick of the kernel.
  static constexpr std::chrono::milliseconds kSecondLag{20};

  // Due when the whole-second clock that read `now` reads `due`; at once
  // when `due` is not after `now`.
  void DueAtSecond(int64_t due, int64_t now);
  // Due at the next pass, within the pass gap.
  void DueNextPass() { nextPass_ = true; }
  // Due within `wait` of now at the latest: a bound for a rule whose work
  // usually wakes the loop itself.
  void DueWithin(std::chrono::milliseconds wait);

  // How long the loop may sleep, `msIntoSecond` milliseconds into the current
  // second of the rules' clock; empty when no rule named a deadline.
  std::optional<std::chrono::milliseconds> Wait(int64_t msIntoSecond) const;

 private:
  std::optional<int64_t> secondsAhead_;  // the earliest, in whole seconds
  std::optional<std::chrono::milliseconds> within_;  // the shortest bound
  bool nextPass_ = false;
};
