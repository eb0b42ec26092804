#pragma once
// Tells, when a call turns off, why it ended: a hang-up of either side, or
// the network. A side gives its call up when the session runs out because
// its partner sent nothing for the session's whole idle time; it then tells
// its partner with the give-up notice as a peer text, followed by a CLOSE,
// as a call ended for a server error tells it (the CLOSE itself carries no
// reason). So a call ends for the network when this side gave it
// up, or when its partner announced that it gave it up; a partner's close
// without that notice is a hang-up, and so is every end of this side's
// making.
//
// Threads: the manager thread only.

#include <cstdint>
#include <string>

class CallEndCause {
 public:
  enum class Cause {
    kHungUp,
    kPartnerSilent,   // this side heard nothing for the idle time and gave up
    kPartnerGaveUp,   // the partner heard nothing from this side and gave up
  };

  // The text that a side giving up sends its partner, who shows it.
  static constexpr const char* kGiveUpNotice =
      "The call has ended: the other party heard nothing from you for 30 seconds. The network connection may have "
      "been lost. ";

  // The partner's CLOSE for this session arrived.
  void NotePartnerClose(uint32_t sessionId) { partnerClosedSession_ = sessionId; }
  // A peer text of the partner in this session: the give-up notice is
  // noted.
  void NotePartnerText(uint32_t sessionId, const std::string& text);
  // This side gave the session up for the partner's silence.
  void NoteGivenUp(uint32_t sessionId) { givenUpSession_ = sessionId; }
  // The partner announced in this session that it gives the call up.
  bool PartnerGaveUp(uint32_t sessionId) const { return sessionId != 0 && partnerGaveUpSession_ == sessionId; }
  Cause Classify(uint32_t sessionId) const;

 private:
  uint32_t partnerClosedSession_ = 0;
  uint32_t givenUpSession_ = 0;
  uint32_t partnerGaveUpSession_ = 0;
};
