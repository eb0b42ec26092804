#include "common/xml/XmlElementRedaction.h"

#include <cctype>

namespace {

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
