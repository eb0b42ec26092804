#include "client/bridge/LogRedaction.h"

namespace {

constexpr unsigned kLoginData = 101;
constexpr unsigned kCallButton = 104;
constexpr unsigned kExternalLogin = 111;
constexpr unsigned kCallRequest = 113;
constexpr unsigned kSetSpeakerVolume = 114;
constexpr unsigned kStartLiveMonitoring = 117;
constexpr unsigned kLoginDocument = 119;

constexpr size_t kLoginTokensField = 9;
constexpr size_t kCallTokenField = 1;
constexpr size_t kVolumeTokenField = 0;


}  // namespace

std::string BlankField(const std::string& text, char separator, size_t index) {
  size_t start = 0;
  for (size_t field = 0; field < index; ++field) {
    start = text.find(separator, start);
    if (start == std::string::npos) return text;
    ++start;
  }
  const size_t end = text.find(separator, start);
  return text.substr(0, start) + (end == std::string::npos ? std::string() : text.substr(end));
}

std::string RedactBridgeMessage(unsigned code, const std::string& message) {
  switch (code) {
    case kLoginData:
    case kExternalLogin:
    case kCallButton:  // a login text too, with the tokens in the same field
      return BlankField(message, '|', kLoginTokensField);
    case kCallRequest:
    case kStartLiveMonitoring:
      return BlankField(message, '|', kCallTokenField);
    case kSetSpeakerVolume:
      return BlankField(message, '|', kVolumeTokenField);
    case kLoginDocument:
      return BlankElementText(message, "clientLoginSessionToken");
    default:
      return message;
  }
}
