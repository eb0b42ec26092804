#include "common/xml/XmlNestingDepth.h"

namespace {

bool StartsWith(const std::string& text, size_t at, const char* prefix) { return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0; }

// The position of the '>' that ends the tag opened at `at`, skipping quoted
// attribute values; npos when the tag never ends.
size_t EndOfTag(const std::string& text, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

// Where scanning goes on after a construct that opens no level; npos at the
// end of the text.
size_t SkipPast(const std::string& text, size_t at, const char* terminator) {
  const size_t end = text.find(terminator, at);
  return end == std::string::npos ? end : end + std::char_traits<char>::length(terminator);
}

}  // namespace

bool XmlNestingWithin(const std::string& text, int maxDepth) {
  int depth = 0;
  size_t at = text.find('<');
  while (at != std::string::npos) {
    size_t next;
    if (StartsWith(text, at, "<!--")) {
      next = SkipPast(text, at + 4, "-->");
    } else if (StartsWith(text, at, "<![CDATA[")) {
      next = SkipPast(text, at + 9, "]]>");
    } else if (StartsWith(text, at, "<?")) {
      // The parser reads a declaration's quoted values whole but other
      // processing instructions only up to their first '>': a '>' inside
      // quotes leaves the two readings apart, and what one of them takes
      // for a value may hide end tags from this scan.
      const size_t end = text.find('>', at + 2);
      if (EndOfTag(text, at) != end) return false;
      next = end == std::string::npos ? end : end + 1;
    } else if (StartsWith(text, at, "<!")) {
      next = SkipPast(text, at + 2, ">");
    } else if (StartsWith(text, at, "</")) {
      // The parser takes an end tag outside every element as an unknown node,
      // so it closes nothing there.
      if (depth > 0) --depth;
      next = SkipPast(text, at + 2, ">");
    } else {
      const size_t end = EndOfTag(text, at);
      if (end == std::string::npos) return true;  // an unended tag: the parser refuses it
      if (text[end - 1] != '/' && ++depth > maxDepth) return false;
      next = end + 1;
    }
    at = next == std::string::npos ? next : text.find('<', next);
  }
  return true;
}
