#include "TextHelpers.h"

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
