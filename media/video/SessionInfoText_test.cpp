#include "media/video/SessionInfoText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/base/Base64.h"

namespace {

std::string WithInner(const std::string& label, const std::string& inner) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(inner.data()), static_cast<int>(inner.size()), encoded);
  return label + "|" + encoded;
}

struct Parsed {
  std::string label;
  SessionInfoTable information;
  ParticipantTable participants;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  ParseSessionInfoText(text, parsed.label, parsed.information, parsed.participants);
  return parsed;
}

TEST(ParseSessionInfoText, FullText) {
  const Parsed parsed =
      Parse("Visit|c2l0ZTpOb3J0aHxhcHQ6MTJ8cGFydGljaXBhbnRzOjE3LEFubixSb29tIDI7MTgsLHh8YmFyZ2Vpbjox");
  EXPECT_EQ("Visit", parsed.label);
  EXPECT_EQ((SessionInfoTable{{"site", "North"},
                              {"apt", "12"},
                              {"participants", "17,Ann,Room 2;18,,x"},
                              {"bargein", "1"}}),
            parsed.information);
  EXPECT_EQ((ParticipantTable{{17, "Ann \r\n Room 2"}, {18, "Unknown \r\n x"}}), parsed.participants);
}

TEST(ParseSessionInfoText, WithoutBargeInRecordBargeInIsZero) {
  const Parsed parsed = Parse("Visit|c2l0ZTpOb3J0aHxhcHQ6MTJ8cGFydGljaXBhbnRzOjE3LEFubixSb29tIDI7MTgsLHg=");
  EXPECT_EQ("0", parsed.information.at("bargein"));
  EXPECT_EQ("North", parsed.information.at("site"));
  EXPECT_EQ(2u, parsed.participants.size());
}

TEST(ParseSessionInfoText, RecordCases) {
  const struct {
    const char* what;
    const char* inner;
    SessionInfoTable information;
    ParticipantTable participants;
  } cases[] = {
      {"empty value splits into one part", "apt:", {{"bargein", "0"}}, {}},
      {"empty middle part", "apt::x", {{"apt", "0"}, {"bargein", "0"}}, {}},
      {"first site stays", "site:North|site:South|site:", {{"site", "North"}, {"bargein", "0"}}, {}},
      {"empty site and location", "site::|location::", {{"site", "null"}, {"location", "null"}, {"bargein", "0"}}, {}},
      {"last bargein wins", "bargein:1|bargein::", {{"bargein", "0"}}, {}},
      {"riskprofile and unknown keys", "riskprofile::|colour:red|nocolon|",
       {{"riskprofile", "0"}, {"bargein", "0"}}, {}},
      {"short participants value", "participants:7", {{"bargein", "0"}}, {}},
      {"names", "participants:17,Ann;18,;19,,;20,Bo,Hall,extra;,Nobody;5",
       {{"participants", "17,Ann;18,;19,,;20,Bo,Hall,extra;,Nobody;5"}, {"bargein", "0"}},
       {{17, "Ann"}, {18, ""}, {19, "Unknown"}, {20, "Bo \r\n Hall"}}},
      {"ids outside 32 bits or not digits are skipped",
       "participants:4294967296,Big;4294967295,Max;-3,Neg;+4,Plus; 6,Blank;0x7,Hex;0,Zero",
       {{"participants", "4294967296,Big;4294967295,Max;-3,Neg;+4,Plus; 6,Blank;0x7,Hex;0,Zero"}, {"bargein", "0"}},
       {{4294967295u, "Max"}}},
      {"first participant name stays", "participants:17,Ann|participants:17,Bob;18,Cy",
       {{"participants", "17,Ann"}, {"bargein", "0"}}, {{17, "Ann"}, {18, "Cy"}}},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(WithInner("L", c.inner));
    EXPECT_EQ("L", parsed.label) << c.what;
    EXPECT_EQ(c.information, parsed.information) << c.what;
    EXPECT_EQ(c.participants, parsed.participants) << c.what;
  }
}

TEST(ParseSessionInfoText, MissingOrEmptyInnerPartLeavesTheTablesUntouched) {
  for (const std::string text : {"12:00", "12:00|", "12:00|Q", "12:00|AAAA", "12:00|!!!!"}) {
    Parsed parsed;
    parsed.information["site"] = "before";
    ParseSessionInfoText(text, parsed.label, parsed.information, parsed.participants);
    EXPECT_EQ("12:00", parsed.label) << text;
    EXPECT_EQ((SessionInfoTable{{"site", "before"}}), parsed.information) << text;
    EXPECT_TRUE(parsed.participants.empty()) << text;
  }
}

TEST(ParseSessionInfoText, InnerTextEndsAtItsFirstNul) {
  const Parsed parsed = Parse(WithInner("L", std::string("site:North\0|site:South", 22)));
  EXPECT_EQ((SessionInfoTable{{"site", "North"}, {"bargein", "0"}}), parsed.information);
}

}  // namespace
