#include "client/engine/CallEndCause.h"

void CallEndCause::NotePartnerText(uint32_t sessionId, const std::string& text) {
  if (text == kGiveUpNotice) partnerGaveUpSession_ = sessionId;
}

// The partner's announcement comes before its CLOSE, so it outranks the
// close; a plain close of the partner outranks a later give-up of this side,
// which only the window left open after the hang-up let happen.
CallEndCause::Cause CallEndCause::Classify(uint32_t sessionId) const {
  if (sessionId == 0) return Cause::kHungUp;
  if (partnerGaveUpSession_ == sessionId) return Cause::kPartnerGaveUp;
  if (partnerClosedSession_ == sessionId) return Cause::kHungUp;
  if (givenUpSession_ == sessionId) return Cause::kPartnerSilent;
  return Cause::kHungUp;
}
