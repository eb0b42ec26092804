#pragma once
// The one place for a kind of worker task that must never run twice at once.
// A task takes the place before it is queued and holds it for as long as it
// exists: the place comes free when the task has run, and also when the pool
// drops it or is destroyed with it still queued.
//
// The log upload needs this: invitations from any peer set uploads off, and
// each one reads and sends up to a mebibyte of the log.
//
// Threads: taken on any thread, given back on the worker. The slot must
// outlive its holds.

#include <atomic>

class ExclusiveTaskSlot {
 public:
  // Holds the place until it is destroyed; an empty hold holds nothing.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : taken_(other.taken_) { other.taken_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    ~Hold() { Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    explicit operator bool() const { return taken_ != nullptr; }

   private:
    friend class ExclusiveTaskSlot;
    explicit Hold(std::atomic<bool>* taken) : taken_(taken) {}
    void Release();

    std::atomic<bool>* taken_ = nullptr;
  };

  // The place, or an empty hold while someone holds it.
  Hold TryTake();

 private:
  std::atomic<bool> taken_{false};
};
