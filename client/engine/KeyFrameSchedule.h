#pragma once
// When the call's next picture must be a key frame, from which the
// partner's decoder starts at once: the first picture of a call, since the
// encoder's stream runs on from the last call, and the pictures after the
// partner's media came back from a silence of 3 s or more (an outage of the
// path). A path often comes back one way first: the key frame sent the
// moment the partner is heard again may be lost on its way there, so a
// second one follows half a second later.
//
// Threads: the manager thread only.

#include <cstdint>
#include <optional>

class KeyFrameSchedule {
 public:
  static constexpr int64_t kSilenceMs = 3000;
  static constexpr int64_t kSecondKeyFrameAfterMs = 500;

  void CallStarted(int64_t nowMs);
  // The partner's media arrived during the call.
  void PartnerHeard(int64_t nowMs);
  // Whether the picture encoded now must be a key frame; it is then no
  // longer due.
  bool TakeDue(int64_t nowMs);

 private:
  std::optional<int64_t> lastHeardMs_;
  bool dueNow_ = false;
  std::optional<int64_t> secondDueMs_;
};
