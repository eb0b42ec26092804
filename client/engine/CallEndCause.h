#pragma once
// Tells, when a call turns off, whether it ended because the partner fell
// silent: the agent gave its session up after the design's silence time, with
// no hang-up from either side. Every hang-up of this side, and the partner's
// close reported by its window, removes the partner's contact; the partner's
// own close is noted here. So a call that ends with the partner's contact
// still held and no close of the partner's for its session was given up.
//
// Threads: the manager thread only.

#include <cstdint>

class CallEndCause {
 public:
  enum class Cause { kHungUp, kPartnerSilent };

  // The partner's CLOSE for this session arrived (a hang-up or a hold).
  void NotePartnerClose(uint32_t sessionId) { partnerClosedSession_ = sessionId; }
  // `partnerContactHeld`: the agent still holds the partner's contact.
  Cause Classify(uint32_t sessionId, bool partnerContactHeld) const;

 private:
  uint32_t partnerClosedSession_ = 0;
};
