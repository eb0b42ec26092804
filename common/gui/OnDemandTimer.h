#pragma once
// A toolkit timer that ticks only while its owner has work queued for the
// main thread: a thread that queues work wakes it, and it stops itself at the
// first tick that finds nothing queued. While work keeps coming it ticks at
// its period, which bounds how often the work runs; while nothing is queued
// the main thread has no tick to wake for. Ticks run on the main thread; Wake
// is safe from any thread.

#include <wx/timer.h>

#include <atomic>

class OnDemandTimer : public wxTimer {
 public:
  using Callback = void (*)(void* context);
  // Whether work is queued; called on the main thread, so it must be safe
  // against the queueing threads.
  using PendingTest = bool (*)(void* context);

  OnDemandTimer(Callback tick, PendingTest pending, void* context, int periodMs);

  // After queueing work: the first wake of an idle timer runs the work at
  // once and starts the period; wakes while it runs cost nothing.
  void Wake();
  void Notify() override;

 private:
  void StartTicking();

  Callback tick_;
  PendingTest pending_;
  void* context_;  // not owned
  int periodMs_;
  // Set by the first wake, cleared when the timer stops: the wakes between
  // ask the main thread for nothing.
  std::atomic<bool> armed_{false};
};
