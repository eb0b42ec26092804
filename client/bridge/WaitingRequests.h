#pragma once
// Caps the bridge requests that wait for the engine's reply at once, in all and
// per message code, so that waiting requests can never occupy every worker of
// the bridge (16): the heartbeat and the requests answered at once always find
// one. The page polls each waiting code about once a second and the engine
// answers within a pass or two, so more than a few waiting at once means the
// engine is held up or someone floods the bridge; further ones are refused at
// once.

#include <array>
#include <mutex>

class WaitingRequests {
 public:
  static constexpr int kMaxWaiting = 8;
  static constexpr int kMaxWaitingPerCode = 4;

  // A place among the waiting requests, held until it is destroyed.
  class Slot {
   public:
    Slot(WaitingRequests* owner, unsigned code) : owner_(owner), code_(code) {}
    ~Slot() {
      if (owner_ != nullptr) owner_->Release(code_);
    }
    Slot(Slot&& other) noexcept : owner_(other.owner_), code_(other.code_) { other.owner_ = nullptr; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    bool Taken() const { return owner_ != nullptr; }

   private:
    WaitingRequests* owner_;
    unsigned code_;
  };

  // A slot for a request of `code` (below 256), or an empty one when the cap is
  // reached.
  Slot TryTake(unsigned code);
  int Waiting();

 private:
  void Release(unsigned code);

  std::mutex mutex_;
  int total_ = 0;
  std::array<int, 256> perCode_{};
};

// The waiting requests of this process's bridge.
WaitingRequests& ProcessWaitingRequests();
