#include "LogRedaction.h"

#include <cctype>

namespace {

constexpr unsigned kLoginData = 101;
constexpr unsigned kExternalLogin = 111;
constexpr unsigned kCallRequest = 113;
constexpr unsigned kSetSpeakerVolume = 114;
constexpr unsigned kStartLiveMonitoring = 117;
constexpr unsigned kLoginDocument = 119;

constexpr size_t kLoginTokensField = 9;
constexpr size_t kCallTokenField = 1;
constexpr size_t kVolumeTokenField = 0;

// Where the start tag of element `name` begins, from `from` on.
size_t FindStartTag(const std::string& xml, const std::string& name, size_t from) {
  const std::string opening = "<" + name;
  for (size_t at = xml.find(opening, from); at != std::string::npos; at = xml.find(opening, at + 1)) {
    const size_t after = at + opening.size();
    if (after == xml.size()) return at;
    const char next = xml[after];
    if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next))) return at;
  }
  return std::string::npos;
}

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

std::string BlankElementText(const std::string& xml, const std::string& name) {
  std::string result = xml;
  for (size_t start = FindStartTag(result, name, 0); start != std::string::npos;
       start = FindStartTag(result, name, start + 1)) {
    const size_t tagEnd = result.find('>', start);
    if (tagEnd == std::string::npos) return result.substr(0, start);
    if (result[tagEnd - 1] == '/') continue;  // an empty element
    const size_t closing = result.find("</" + name, tagEnd);
    result = result.substr(0, tagEnd + 1) + (closing == std::string::npos ? std::string() : result.substr(closing));
  }
  return result;
}

std::string RedactBridgeMessage(unsigned code, const std::string& message) {
  switch (code) {
    case kLoginData:
    case kExternalLogin:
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
