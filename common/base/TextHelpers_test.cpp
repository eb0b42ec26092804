#include "common/base/TextHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(IntToString, WritesPlainDecimalWithSign) {
  EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToString(0), "0");
  EXPECT_EQ(IntToString(7), "7");
  EXPECT_EQ(IntToString(INT32_MAX), "2147483647");
}

TEST(CopyStringBounded, NeverWritesPastTheBufferAndAlwaysTerminates) {
  struct Case {
    const char* source;
    uint32_t size;
    const char* expected;
  };
  const Case cases[] = {
      {"abc", 1, ""}, {"abc", 3, "ab"}, {"abc", 4, "abc"}, {"ab", 8, "ab"}, {"", 8, ""},
  };
  for (const Case& c : cases) {
    char buffer[10];
    std::memset(buffer, 'X', sizeof buffer);
    CopyStringBounded(buffer, c.source, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.source << " size " << c.size;
    // Everything behind the terminating NUL stays untouched.
    for (size_t i = std::strlen(c.expected) + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'X');
  }
}

TEST(CopyStringBounded, SizeZeroWritesNothing) {
  char buffer[2] = {'X', 'X'};
  CopyStringBounded(buffer, "abc", 0);
  EXPECT_EQ(buffer[0], 'X');
}

TEST(LeadingSignedDecimal, ReadsTheLeadingNumberAndSaturatesInsteadOfWrapping) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"600", 600},           {"-5|x", -5},          {"+7", 7},
      {"0", 0},               {"", 0},               {"-", 0},
      {"abc", 0},             {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},           {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},                    {"-99999999999999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingSignedDecimal(c.text), c.value) << c.text;
}
