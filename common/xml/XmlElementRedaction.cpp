#include "common/xml/XmlElementRedaction.h"

#include <cctype>

namespace {

constexpr size_t kNone = std::string::npos;

bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// What TinyXML takes for part of a name, bytes above ASCII included.
bool IsNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 127 || std::isalnum(byte) || c == '_' || c == '-' || c == '.' || c == ':';
}

// Bytes that every reader of XML takes one at a time for themselves: ASCII
// without references and without NUL.
bool IsPlain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte != 0 && byte < 0x80 && c != '&';
}

// One element called `name`, found at its start tag's '<'.
struct ElementAt {
  size_t start;         // its '<'
  size_t contentStart;  // kNone for an empty element
  size_t contentEnd;    // its end tag's '<'
  size_t end;           // past its end tag
};

// Reads the element whose start tag opens at `start`, the name ending at
// `nameEnd`. False when any of it cannot be read for sure: a start tag with a
// quote left open or a byte that a reader may take otherwise, content that is
// more than plain text, or an end tag other than "</name>" (blanks allowed
// before its '>').
bool ReadElement(const std::string& xml, const std::string& name, size_t start, size_t nameEnd, ElementAt& element) {
  char quote = 0;
  size_t at = nameEnd;
  for (; at < xml.size(); ++at) {
    const char c = xml[at];
    if (!IsPlain(c) || c == '<') return false;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (at == xml.size()) return false;
  element.start = start;
  if (xml[at - 1] == '/') {
    element.contentStart = element.contentEnd = kNone;
    element.end = at + 1;
    return true;
  }
  element.contentStart = at + 1;
  for (at = element.contentStart; at < xml.size() && xml[at] != '<'; ++at) {
    if (!IsPlain(xml[at])) return false;
  }
  element.contentEnd = at;
  if (xml.compare(at, 2, "</") != 0 || xml.compare(at + 2, name.size(), name) != 0) return false;
  for (at += 2 + name.size(); at < xml.size() && IsWhiteSpace(xml[at]); ++at) {
  }
  if (at == xml.size() || xml[at] != '>') return false;
  element.end = at + 1;
  return true;
}

// Where blanks and bytes above ASCII before `at` lead back to a '<': TinyXML
// skips byte order marks between '<' and a name when it reads UTF-8, so such a
// '<' may open the element. kNone otherwise.
size_t StartBeforeSkippedBytes(const std::string& xml, size_t at) {
  size_t before = at;
  while (before > 0 && (IsWhiteSpace(xml[before - 1]) || static_cast<unsigned char>(xml[before - 1]) >= 0x80)) {
    --before;
  }
  return before < at && before > 0 && xml[before - 1] == '<' ? before - 1 : kNone;
}

}  // namespace

std::string BlankElementText(const std::string& xml, const std::string& name) {
  std::string kept;
  kept.reserve(xml.size());
  size_t copied = 0;
  size_t from = 0;
  for (size_t at = xml.find(name); at != kNone; at = xml.find(name, from)) {
    from = at + 1;
    const size_t nameEnd = at + name.size();
    if (nameEnd < xml.size() && IsNameChar(xml[nameEnd])) continue;  // a longer name
    if (at > 0 && xml[at - 1] == '<') {
      ElementAt element;
      if (!ReadElement(xml, name, at - 1, nameEnd, element)) return kept.append(xml, copied, at - 1 - copied);
      if (element.contentStart != kNone) {
        kept.append(xml, copied, element.contentStart - copied);
        copied = element.contentEnd;
      }
      from = element.end;
    } else if (const size_t start = StartBeforeSkippedBytes(xml, at); start != kNone) {
      return kept.append(xml, copied, start - copied);
    }
  }
  return kept.append(xml, copied, kNone);
}
