#include "common/xml/XmlNestingDepth.h"

#include <cctype>
#include <cstring>

namespace {

// The parser's null pointer: it has given up, so it goes no deeper.
constexpr size_t kGaveUp = std::string::npos;

enum class Encoding { kUnknown, kUtf8, kLegacy };

// How many bytes the parser steps over for a character that starts with
// `lead` when it reads UTF-8.
size_t Utf8StepOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 127 || std::isalpha(byte) || c == '_';
}
bool IsNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 127 || std::isalnum(byte) || c == '_' || c == '-' || c == '.' || c == ':';
}

// The parser's walk over one document, position by position, with every
// element it would open counted. It parses nothing and builds nothing: it
// only follows where the parser's pointer goes. Each member mirrors the
// parser routine of the same role; where the parser would read past the end
// of the text, the walk refuses.
class ParserWalk {
 public:
  ParserWalk(const std::string& text, int maxDepth)
      : text_(text.c_str()), end_(std::strlen(text.c_str())), maxDepth_(maxDepth) {}

  bool Within() {
    WalkDocument();
    return !refused_;
  }

 private:
  enum class Node { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

  // The byte at `at`; the text ends at its first NUL, as the parser sees it.
  char At(size_t at) const { return at < end_ ? text_[at] : '\0'; }

  size_t Refuse() {
    refused_ = true;
    return kGaveUp;
  }

  bool Matches(size_t at, const char* tag) const {
    if (at == kGaveUp || At(at) == '\0') return false;
    for (; *tag != '\0'; ++at, ++tag) {
      if (At(at) != *tag) return false;
    }
    return true;
  }

  bool MatchesIgnoringCase(size_t at, const char* tag) const {
    if (at == kGaveUp || At(at) == '\0') return false;
    for (; *tag != '\0'; ++at, ++tag) {
      if (At(at) == '\0' || std::tolower(At(at)) != std::tolower(*tag)) return false;
    }
    return true;
  }

  bool IsByteOrderMarkLike(size_t at) const {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(At(i)); };
    return byte(at) == 0xEF && ((byte(at + 1) == 0xBB && byte(at + 2) == 0xBF) ||
                                (byte(at + 1) == 0xBF && (byte(at + 2) == 0xBE || byte(at + 2) == 0xBF)));
  }

  size_t SkipWhiteSpace(size_t at) const {
    if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    while (At(at) != '\0') {
      if (encoding_ == Encoding::kUtf8 && IsByteOrderMarkLike(at)) {
        at += 3;
      } else if (IsWhiteSpace(At(at))) {
        ++at;
      } else {
        break;
      }
    }
    return at;
  }

  size_t ReadName(size_t at) const {
    if (at == kGaveUp || !IsNameStart(At(at))) return kGaveUp;
    while (At(at) != '\0' && IsNameChar(At(at))) ++at;
    return at;
  }

  // A character reference ("&#...;" or "&#x...;") runs to the first ';'
  // after it and is read backwards from there, so it may swallow markup.
  size_t SkipEntity(size_t at) const {
    if (At(at + 1) == '#' && At(at + 2) != '\0') {
      const bool hex = At(at + 2) == 'x';
      if (hex && At(at + 3) == '\0') return kGaveUp;
      const size_t digits = hex ? at + 3 : at + 2;
      const void* found = std::memchr(text_ + digits, ';', end_ - digits);
      if (found == nullptr) return kGaveUp;
      const size_t semicolon = static_cast<size_t>(static_cast<const char*>(found) - text_);
      const char stop = hex ? 'x' : '#';
      for (size_t digit = semicolon - 1; At(digit) != stop; --digit) {
        if (!(hex ? IsHexDigit(At(digit)) : IsDecimalDigit(At(digit)))) return kGaveUp;
      }
      return semicolon + 1;
    }
    for (const char* name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (std::strncmp(text_ + at, name, std::strlen(name)) == 0) return at + std::strlen(name);
    }
    return at + 1;
  }

  size_t StepOverCharacter(size_t at) {
    const size_t step = encoding_ == Encoding::kUtf8 ? Utf8StepOf(static_cast<unsigned char>(At(at))) : 1;
    if (step == 1) return At(at) == '&' ? SkipEntity(at) : at + 1;
    for (size_t i = 1; i < step; ++i) {
      if (At(at + i) == '\0') return Refuse();  // the parser would step over the end
    }
    return at + step;
  }

  // Where the text that the parser reads character by character meets
  // `endTag`; the end of the text when it never does.
  size_t ReadTextUntil(size_t at, const char* endTag) {
    while (at != kGaveUp && At(at) != '\0' && !Matches(at, endTag)) at = StepOverCharacter(at);
    return at;
  }

  // Past `endTag` where the reading met it; the parser gives up when the
  // text ends there or before.
  size_t AfterEndTag(size_t at, const char* endTag) const {
    if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    at += std::strlen(endTag);
    return At(at) == '\0' ? kGaveUp : at;
  }

  // Where a run of bytes copied one by one, without references, meets `endTag`.
  size_t CopyUntil(size_t at, const char* endTag) const {
    while (At(at) != '\0' && !Matches(at, endTag)) ++at;
    return at;
  }

  Node Identify(size_t at) const {
    at = SkipWhiteSpace(at);
    if (at == kGaveUp || At(at) != '<') return Node::kNone;
    if (MatchesIgnoringCase(at, "<?xml")) return Node::kDeclaration;
    if (Matches(at, "<!--")) return Node::kComment;
    if (Matches(at, "<![CDATA[")) return Node::kCdata;
    if (Matches(at, "<!")) return Node::kUnknown;
    if (IsNameStart(At(at + 1))) return Node::kElement;
    return Node::kUnknown;
  }

  size_t WalkNode(Node node, size_t at, int depth) {
    switch (node) {
      case Node::kDeclaration: return WalkDeclaration(at);
      case Node::kComment: return WalkComment(at);
      case Node::kCdata: return WalkCdata(at);
      case Node::kUnknown: return WalkUnknown(at);
      case Node::kElement: return WalkElement(at, depth);
      case Node::kNone: break;
    }
    return kGaveUp;
  }

  void WalkDocument() {
    if (At(0) == '\0') return;
    if (At(0) == '\xEF' && At(1) == '\xBB' && At(2) == '\xBF') encoding_ = Encoding::kUtf8;
    size_t at = SkipWhiteSpace(0);
    while (at != kGaveUp && At(at) != '\0') {
      const Node node = Identify(at);
      if (node == Node::kNone) return;
      at = WalkNode(node, at, 1);
      if (node == Node::kDeclaration && encoding_ == Encoding::kUnknown) encoding_ = EncodingNamed(declaredEncoding_);
      at = SkipWhiteSpace(at);
    }
  }

  static Encoding EncodingNamed(const std::string& name) {
    const auto startsWith = [&](const char* prefix) {
      size_t i = 0;
      for (; prefix[i] != '\0'; ++i) {
        if (i >= name.size() || std::tolower(name[i]) != std::tolower(prefix[i])) return false;
      }
      return true;
    };
    if (name.empty() || startsWith("UTF-8") || startsWith("UTF8")) return Encoding::kUtf8;
    return Encoding::kLegacy;
  }

  size_t WalkElement(size_t at, int depth) {
    // The parser links the element into the tree before it reads it.
    if (depth > maxDepth_) return Refuse();
    at = SkipWhiteSpace(at);
    if (at == kGaveUp || At(at) != '<') return kGaveUp;
    const size_t nameStart = SkipWhiteSpace(at + 1);
    at = ReadName(nameStart);
    if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    const std::string endTag = "</" + std::string(text_ + nameStart, at - nameStart);
    while (at != kGaveUp && At(at) != '\0') {
      at = SkipWhiteSpace(at);
      if (at == kGaveUp || At(at) == '\0') return kGaveUp;
      if (At(at) == '/') return At(at + 1) == '>' ? at + 2 : kGaveUp;
      if (At(at) == '>') {
        at = WalkContent(at + 1, depth + 1);
        if (at == kGaveUp || At(at) == '\0' || !Matches(at, endTag.c_str())) return kGaveUp;
        at = SkipWhiteSpace(at + endTag.size());
        return at != kGaveUp && At(at) == '>' ? at + 1 : kGaveUp;
      }
      // A repeated attribute ends the parse; going on past it only counts more.
      at = WalkAttribute(at, nullptr);
      if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    }
    return at;
  }

  size_t WalkContent(size_t at, int childDepth) {
    size_t withWhiteSpace = at;
    at = SkipWhiteSpace(at);
    while (at != kGaveUp && At(at) != '\0') {
      if (At(at) != '<') {
        at = WalkText(withWhiteSpace);
      } else if (Matches(at, "</")) {
        return at;
      } else {
        at = WalkNode(Identify(at), at, childDepth);
      }
      withWhiteSpace = at;
      at = SkipWhiteSpace(at);
    }
    return at;
  }

  size_t WalkAttribute(size_t at, std::string* value) {
    at = SkipWhiteSpace(at);
    at = ReadName(at);
    if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    at = SkipWhiteSpace(at);
    if (at == kGaveUp || At(at) != '=') return kGaveUp;
    at = SkipWhiteSpace(at + 1);
    if (at == kGaveUp || At(at) == '\0') return kGaveUp;
    const size_t valueStart = At(at) == '\'' || At(at) == '"' ? at + 1 : at;
    size_t valueEnd;
    if (valueStart != at) {
      const char quote[] = {At(at), '\0'};
      valueEnd = ReadTextUntil(valueStart, quote);
      at = AfterEndTag(valueEnd, quote);
    } else {
      while (At(at) != '\0' && !IsWhiteSpace(At(at)) && At(at) != '/' && At(at) != '>') {
        if (At(at) == '\'' || At(at) == '"') return kGaveUp;
        ++at;
      }
      valueEnd = at;
    }
    if (value != nullptr && at != kGaveUp) {
      value->assign(text_ + valueStart, valueEnd - valueStart);
      // The parser decodes references in the value; which encoding it then
      // names is not worth guessing.
      if (value->find('&') != std::string::npos) return Refuse();
    }
    return at;
  }

  size_t WalkDeclaration(size_t at) {
    at = SkipWhiteSpace(at);
    if (!MatchesIgnoringCase(at, "<?xml")) return kGaveUp;
    at += 5;
    declaredEncoding_.clear();
    while (at != kGaveUp && At(at) != '\0') {
      if (At(at) == '>') return at + 1;
      at = SkipWhiteSpace(at);
      if (at == kGaveUp || At(at) == '\0') break;
      if (MatchesIgnoringCase(at, "version") || MatchesIgnoringCase(at, "standalone")) {
        at = WalkAttribute(at, nullptr);
      } else if (MatchesIgnoringCase(at, "encoding")) {
        at = WalkAttribute(at, &declaredEncoding_);
      } else {
        while (at != kGaveUp && At(at) != '\0' && At(at) != '>' && !IsWhiteSpace(At(at))) ++at;
      }
    }
    return kGaveUp;
  }

  size_t WalkComment(size_t at) {
    at = SkipWhiteSpace(at);
    if (!Matches(at, "<!--")) return kGaveUp;
    at = CopyUntil(at + 4, "-->");
    return At(at) == '\0' ? at : at + 3;
  }

  size_t WalkCdata(size_t at) { return AfterEndTag(CopyUntil(at + 9, "]]>"), "]]>"); }

  // Text runs to the next '<', which must not end the document.
  size_t WalkText(size_t at) {
    at = AfterEndTag(ReadTextUntil(at, "<"), "<");
    return at == kGaveUp ? kGaveUp : at - 1;
  }

  size_t WalkUnknown(size_t at) {
    at = SkipWhiteSpace(at);
    if (at == kGaveUp || At(at) != '<') return kGaveUp;
    ++at;
    while (At(at) != '\0' && At(at) != '>') ++at;
    return At(at) == '>' ? at + 1 : at;
  }

  const char* text_;
  size_t end_;
  int maxDepth_;
  Encoding encoding_ = Encoding::kUnknown;
  std::string declaredEncoding_;
  bool refused_ = false;
};

}  // namespace

bool XmlNestingWithin(const std::string& text, int maxDepth) { return ParserWalk(text, maxDepth).Within(); }
