#pragma once
// The barge-in control text: "|"-separated fields that an administrator's
// barge-in carries from the agent (188) and from the peer (151). Fields 0, 1
// and 5 are not read; a field that the text does not reach is empty, and an
// empty or non-numeric number reads as 0.

#include <cstddef>
#include <cstdint>
#include <string>

// Field n (from 0): the text between the n-th and the (n+1)-th "|", the last
// field running to the end of the text.
std::string GetBarField(const std::string& text, size_t n);

enum BargeinMessageType : uint8_t {
  kBargeinText = 1,
  kBargeinRecordedAudio = 2,
};

enum BargeinAudience : uint32_t {
  kAudienceReceiver = 1,  // the party whose client took the administrator's request
  kAudienceOtherParty = 2,
  kAudienceBoth = 3,
};

struct BargeinControl {
  uint8_t messageType = 0;  // saturates at 255, so no large number reads as a known type
  uint32_t audience = 0;
  uint32_t durationSeconds = 0;
  std::string title;
  std::string content;
  std::string audioAddress;
};

BargeinControl ReadBargeinControl(const std::string& text);

// Whether the barge-in shows its own title on this side: `local` is true on
// the side that took the administrator's request.
bool AddressesThisSide(uint32_t audience, bool local);

// The display time of a barge-in text: the duration in milliseconds, capped
// at the largest time-out a message box takes.
int32_t BargeinDisplayMilliseconds(uint32_t durationSeconds);
