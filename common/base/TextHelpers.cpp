#include "common/base/TextHelpers.h"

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
