#include "client/engine/CallEndCause.h"

CallEndCause::Cause CallEndCause::Classify(uint32_t sessionId, bool partnerContactHeld) const {
  if (sessionId == 0 || !partnerContactHeld || partnerClosedSession_ == sessionId) return Cause::kHungUp;
  return Cause::kPartnerSilent;
}
