// libFuzzer target for Base64 decoding. The input is the text. Counting and
// writing must agree, a buffer of the counted size must take everything, a
// buffer one byte short must be refused without being overrun, and encoding
// the decoded bytes must decode to them again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/base/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  (void)Base64DecodedLength(text, length);

  int counted = 0;
  if (Base64Decode(text, length, nullptr, &counted)) std::abort();  // counting mode never reports success

  std::vector<uint8_t> decoded(static_cast<size_t>(counted));
  int capacity = counted;
  if (!Base64Decode(text, length, decoded.data(), &capacity) && counted > 0) std::abort();
  if (capacity != counted) std::abort();

  if (counted > 0) {
    std::vector<uint8_t> small(static_cast<size_t>(counted - 1));
    int smallCapacity = counted - 1;
    if (Base64Decode(text, length, small.data(), &smallCapacity)) std::abort();
    if (smallCapacity != counted) std::abort();

    std::string encoded;
    if (!Base64EncodeToString(decoded.data(), counted, encoded)) std::abort();
    std::vector<uint8_t> again(decoded.size());
    int againCapacity = counted;
    if (!Base64Decode(encoded.data(), static_cast<int>(encoded.size()), again.data(), &againCapacity) ||
        again != decoded) {
      std::abort();
    }
  }
  return 0;
}
