#include "media/audio/ConcealmentRun.h"

void ConcealmentRun::Restart(uint32_t sequence, bool timed, bool decoded) {
  last_ = sequence;
  timed_ = timed;
  decoded_ = decoded;
  concealed_ = 0;
}

bool ConcealmentRun::IsAheadOfNextSlot(uint32_t sequence) const {
  return Forward(sequence) && Ahead(sequence) > (static_cast<uint32_t>(concealed_) + 1) * kPacketMs;
}

bool ConcealmentRun::IsNextSlotJustBefore(uint32_t sequence) const {
  return Forward(sequence) && Ahead(sequence) == (static_cast<uint32_t>(concealed_) + 2) * kPacketMs;
}

bool ConcealmentRun::SlotHasPassed(uint32_t sequence) const {
  if (!timed_) return false;
  if (Behind(sequence) < kRestartedClockMs) return true;
  return Forward(sequence) && Ahead(sequence) <= static_cast<uint32_t>(concealed_) * kPacketMs;
}
