#include "common/base/SplitString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SplitString, CutsAtEachDelimiterAndConsumesTheText) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a|b|c", "|", {"a", "b", "c"}}, {"a||c|", "|", {"a", "", "c"}}, {"|a", "|", {"", "a"}},
      {"", "|", {}},                   {"abc", "|", {"abc"}},          {"x--y----z--", "--", {"x", "y", "", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    std::list<std::string> pieces{"kept"};
    SplitString(text, pieces, c.delimiter);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), expected);
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
