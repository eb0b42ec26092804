#include "agent/records/TextChance.h"

#include <array>

namespace {

// How many byte strings of each UTF-8 sequence length are one allowed
// character: the 95 printable ASCII characters with tab, line feed and
// carriage return; then the well-formed 2-, 3- and 4-byte sequences (no
// overlong forms, no surrogates, nothing above U+10FFFF).
constexpr std::array<double, 4> kCharacters = {98, 30.0 * 64, 61440, 1048576};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

bool IsAllowedAscii(uint8_t byte) { return (byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\n' || byte == '\r'; }

// The length of the well-formed sequence at `at`, or 0.
size_t SequenceLength(const uint8_t* at, size_t left) {
  const uint8_t lead = at[0];
  if (lead < 0x80) return IsAllowedAscii(lead) ? 1 : 0;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > left || at[1] < low || at[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at[i])) return 0;
  }
  return length;
}

}  // namespace

bool IsSentText(const uint8_t* data, size_t length) {
  if (data == nullptr || length < 2 || data[length - 1] != 0) return false;
  const size_t characters = length - 1;
  for (size_t at = 0; at < characters;) {
    const size_t step = SequenceLength(data + at, characters - at);
    if (step == 0) return false;
    at += step;
  }
  return true;
}

double ChanceOfRandomText(size_t length) {
  if (length < 2) return 0;
  // share[k]: the share of all k-byte strings that are allowed characters
  // only; each string ends in a whole character of one of four lengths.
  const size_t characters = length - 1;
  std::array<double, 5> share = {1, 0, 0, 0, 0};  // share[k], share[k-1], ... share[k-4]
  for (size_t k = 1; k <= characters; ++k) {
    double next = 0;
    double scale = 1;
    for (size_t sequence = 1; sequence <= 4; ++sequence) {
      scale /= 256;
      next += kCharacters[sequence - 1] * scale * share[sequence - 1];
    }
    for (size_t i = share.size() - 1; i > 0; --i) share[i] = share[i - 1];
    share[0] = next;
  }
  return share[0] / 256;  // and the NUL
}
