#include "common/base/TextHelpers.h"

#include <cstdint>

std::string IntToString(int32_t number) { return std::to_string(number); }

void CopyStringBounded(char* destination, const char* source, uint32_t size) {
  if (destination == nullptr || size == 0) return;
  uint32_t count = 0;
  if (source != nullptr) {
    while (count + 1 < size && source[count] != '\0') {
      destination[count] = source[count];
      ++count;
    }
  }
  destination[count] = '\0';
}

bool IsNonZeroDecimal(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::stoull(text);
  return value != 0 && value <= 0xFFFFFFFFull;
}

uint32_t LeadingDecimal(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

int32_t LeadingSignedDecimal(const std::string& text) {
  const bool hasSign = !text.empty() && (text[0] == '-' || text[0] == '+');
  const uint32_t magnitude = LeadingDecimal(hasSign ? text.substr(1) : text);
  if (hasSign && text[0] == '-') return magnitude > 0x7FFFFFFFu ? INT32_MIN : -static_cast<int32_t>(magnitude);
  return magnitude > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(magnitude);
}

bool ParsePortText(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(text);
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool TextsEqualInConstantTime(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}
