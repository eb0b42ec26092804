#include "client/engine/BargeinControl.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(BargeinControl, FieldsAreCountedFromZeroAndMissingOnesAreEmpty) {
  const struct {
    const char* text;
    size_t n;
    const char* field;
  } cases[] = {
      {"a|b|c", 0, "a"}, {"a|b|c", 2, "c"}, {"a|b|c", 3, ""}, {"a||c", 1, ""},
      {"", 0, ""},       {"|", 1, ""},      {"a|b|", 2, ""},  {"x|y|z|title with spaces|", 3, "title with spaces"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetBarField(c.text, c.n), c.field) << c.text << " field " << c.n;
}

TEST(BargeinControl, NumbersAreUnsignedDecimalsThatSaturate) {
  const struct {
    const char* text;
    uint8_t type;
    uint32_t audience;
    uint32_t duration;
  } cases[] = {
      {"0|1|2|3|30|5|T|C|http://x/p.wav", 2, 3, 30},
      {"0|1|2", 2, 0, 0},                           // fields it does not reach read as 0
      {"0|1|-1|x3|4294967296|", 0, 0, 4294967295},  // no sign, no letters; 32 bits at most
      {"0|1|257|1|5", 255, 1, 5},                   // a type byte that no large number wraps into a known type
  };
  for (const auto& c : cases) {
    const BargeinControl control = ReadBargeinControl(c.text);
    EXPECT_EQ(control.messageType, c.type) << c.text;
    EXPECT_EQ(control.audience, c.audience) << c.text;
    EXPECT_EQ(control.durationSeconds, c.duration) << c.text;
  }
  const BargeinControl full = ReadBargeinControl("0|1|2|3|30|5|T|C|http://x/p.wav");
  EXPECT_EQ(full.title, "T");
  EXPECT_EQ(full.content, "C");
  EXPECT_EQ(full.audioAddress, "http://x/p.wav");
}

TEST(BargeinControl, TheDisplayTimeIsClampedToTheLargestTimeout) {
  const struct {
    uint32_t seconds;
    int32_t milliseconds;
  } cases[] = {{0, 0},
               {5, 5000},
               {2147483, 2147483000},
               {2147484, std::numeric_limits<int32_t>::max()},
               {4294968, std::numeric_limits<int32_t>::max()},  // 704 ms once wrapped to 32 bits
               {std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(BargeinDisplayMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

}  // namespace
