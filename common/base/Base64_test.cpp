#include "common/base/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


namespace {

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryTailLength) {
  std::string text;
  const uint8_t one[] = {0x00};
  ASSERT_TRUE(Base64EncodeToString(one, 1, text));
  EXPECT_EQ(text, "AA==");
  const uint8_t three[] = {0x00, 0x01, 0x02};
  ASSERT_TRUE(Base64EncodeToString(three, 3, text));
  EXPECT_EQ(text, "AAEC");
  std::vector<uint8_t> data;
  for (int n = 1; n <= 20; ++n) {
    data.push_back(static_cast<uint8_t>(n * 37));
    ASSERT_TRUE(Base64EncodeToString(data.data(), n, text));
    EXPECT_EQ(static_cast<int>(text.size()), Base64EncodedLength(n));
    EXPECT_EQ(Base64DecodedLength(text.data(), static_cast<int>(text.size())), n);
    std::vector<uint8_t> decoded(static_cast<size_t>(n));
    int capacity = n;
    ASSERT_TRUE(Base64Decode(text.data(), static_cast<int>(text.size()), decoded.data(), &capacity));
    EXPECT_EQ(capacity, n);
    EXPECT_EQ(decoded, data);
  }
}

TEST(Base64, EncodeWritesNothingIntoATooSmallBuffer) {
  const uint8_t data[] = {1, 2, 3, 4};
  char buffer[8];
  std::fill(buffer, buffer + 8, '#');
  Base64Encode(data, 4, buffer, 7);
  Base64Encode(data, 0, buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "########");
  Base64Encode(data, 4, buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "AQIDBA==");
}

// Decoding: foreign bytes are skipped, partial groups decode, and the capacity
// both limits the writing and reports the full count.
TEST(Base64, LenientDecodingAndTheCapacityMode) {
  struct Case {
    std::string text;
    bool withBuffer;
    int capacity;
    bool result;
    int count;
    std::string written;  // bytes written, the rest of the buffer stays '#'
  };
  const Case cases[] = {
      {"AAEC", true, 3, true, 3, std::string("\x00\x01\x02", 3)},
      {"A A\rE\nC", true, 3, true, 3, std::string("\x00\x01\x02", 3)},
      {"AA", true, 3, true, 1, std::string("\x00", 1)},
      {"AA==", true, 3, true, 1, std::string("\x00", 1)},
      {"A", true, 3, true, 0, ""},
      {"AAEC", true, 2, false, 3, ""},
      {"AAECAw", true, 3, false, 4, std::string("\x00\x01\x02", 3)},
      {"AAEC", false, 0, false, 3, ""},
      {"", true, 3, true, 0, ""},
      {"", false, 3, false, 0, ""},
  };
  for (const Case& c : cases) {
    std::string buffer(8, '#');
    int capacity = c.capacity;
    const bool result = Base64Decode(c.text.data(), static_cast<int>(c.text.size()),
                                     c.withBuffer ? reinterpret_cast<uint8_t*>(buffer.data()) : nullptr, &capacity);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(capacity, c.count) << c.text;
    EXPECT_EQ(buffer, c.written + std::string(8 - c.written.size(), '#')) << c.text;
  }
  int capacity = 3;
  EXPECT_FALSE(Base64Decode(nullptr, 4, nullptr, &capacity));
}

TEST(Base64, DecodeToStringStopsAtTheFirstNulAndKeepsTheStringOnNothing) {
  std::string text = "kept";
  Base64DecodeToString("", text);
  EXPECT_EQ(text, "kept");
  Base64DecodeToString("aGkAdGhlcmU=", text);  // "hi\0there"
  EXPECT_EQ(text, "hi");
}

}  // namespace
