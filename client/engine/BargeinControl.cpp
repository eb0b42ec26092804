#include "client/engine/BargeinControl.h"

#include <algorithm>
#include <limits>

#include "common/base/TextHelpers.h"

namespace {

enum BargeinField : size_t {
  kMessageTypeField = 2,
  kAudienceField = 3,
  kDurationField = 4,
  kTitleField = 6,
  kContentField = 7,
  kAudioAddressField = 8,
};

}  // namespace

std::string GetBarField(const std::string& text, size_t n) {
  size_t start = 0;
  for (size_t field = 0; field < n; ++field) {
    const size_t bar = text.find('|', start);
    if (bar == std::string::npos) return std::string();
    start = bar + 1;
  }
  const size_t end = text.find('|', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

BargeinControl ReadBargeinControl(const std::string& text) {
  BargeinControl control;
  control.messageType = static_cast<uint8_t>(std::min<uint32_t>(LeadingDecimal(GetBarField(text, kMessageTypeField)),
                                                                std::numeric_limits<uint8_t>::max()));
  control.audience = LeadingDecimal(GetBarField(text, kAudienceField));
  control.durationSeconds = LeadingDecimal(GetBarField(text, kDurationField));
  control.title = GetBarField(text, kTitleField);
  control.content = GetBarField(text, kContentField);
  control.audioAddress = GetBarField(text, kAudioAddressField);
  return control;
}

bool AddressesThisSide(uint32_t audience, bool local) {
  return (audience == kAudienceReceiver && local) || (audience == kAudienceOtherParty && !local) ||
         audience == kAudienceBoth;
}

int32_t BargeinDisplayMilliseconds(uint32_t durationSeconds) {
  const int64_t milliseconds = static_cast<int64_t>(durationSeconds) * 1000;
  return static_cast<int32_t>(std::min<int64_t>(milliseconds, std::numeric_limits<int32_t>::max()));
}
