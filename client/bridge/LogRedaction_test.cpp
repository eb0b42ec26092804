#include "client/bridge/LogRedaction.h"

#include <gtest/gtest.h>

TEST(BlankField, EmptiesOneFieldAndKeepsEveryOther) {
  const struct {
    const char* text;
    size_t index;
    const char* expected;
  } cases[] = {
      {"a|b|c", 0, "|b|c"}, {"a|b|c", 1, "a||c"}, {"a|b|c", 2, "a|b|"}, {"a|b|c", 3, "a|b|c"},
      {"a||c|", 3, "a||c|"}, {"", 0, ""},        {"only", 0, ""},       {"a|b", 5, "a|b"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlankField(c.text, '|', c.index), c.expected) << c.text << " " << c.index;
}

TEST(RedactBridgeMessage, RemovesTheTokensOfTheLoginAndTheRequestsThatCarryThem) {
  const std::string login = "0|ip|7|Full Name|d|e|uid|8|x|front--sid--TOKEN--g--v|http|auth|web|addr|/base";
  const struct {
    unsigned code;
    std::string message;
    std::string expected;
  } cases[] = {
      {101, login, "0|ip|7|Full Name|d|e|uid|8|x||http|auth|web|addr|/base"},
      {111, login, "0|ip|7|Full Name|d|e|uid|8|x||http|auth|web|addr|/base"},
      {113, "sid12|TOKEN|peer|site|appt|999|1", "sid12||peer|site|appt|999|1"},
      {117, "sid12|TOKEN|x|peer|appt|1|0", "sid12||x|peer|appt|1|0"},
      {114, "TOKEN|80", "|80"},
      {119, "<Params><clientLoginSessionToken>TOKEN</clientLoginSessionToken></Params>",
       "<Params><clientLoginSessionToken></clientLoginSessionToken></Params>"},
      {119, "<Params><clientLoginSessionToken a=\"/>\">TOKEN</clientLoginSessionToken></Params>",
       "<Params><clientLoginSessionToken a=\"/>\"></clientLoginSessionToken></Params>"},
      {104, login, "0|ip|7|Full Name|d|e|uid|8|x||http|auth|web|addr|/base"},
      {102, "uid", "uid"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactBridgeMessage(c.code, c.message), c.expected) << c.code;
}
