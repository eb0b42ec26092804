#include "agent/ActedCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

RecordCommandInfos Command(const std::string& userName, uint32_t sessionId) {
  RecordCommandInfos record;
  record.UserName = userName;
  record.SessionID = sessionId;
  return record;
}

TEST(ActedCommands, OnlyTheLastTextOfAUserAndSessionIsACopy) {
  ActedCommands acted;
  const RecordCommandInfos bob1 = Command("bob", 1);
  EXPECT_FALSE(acted.IsLastActedOn(bob1, "start"));
  acted.Remember(bob1, "start");
  EXPECT_TRUE(acted.IsLastActedOn(bob1, "start"));
  EXPECT_FALSE(acted.IsLastActedOn(bob1, "stop"));
  EXPECT_FALSE(acted.IsLastActedOn(Command("bob", 2), "start")) << "another session";
  EXPECT_FALSE(acted.IsLastActedOn(Command("carol", 1), "start")) << "another user";

  acted.Remember(bob1, "stop");
  EXPECT_TRUE(acted.IsLastActedOn(bob1, "stop"));
  EXPECT_FALSE(acted.IsLastActedOn(bob1, "start")) << "a start after its stop is not told from a new order";
  EXPECT_EQ(acted.Size(), 1u);
}

TEST(ActedCommands, TheSessionActedOnLongestAgoIsForgottenFirst) {
  ActedCommands acted;
  for (uint32_t session = 0; session < ActedCommands::kCapacity; ++session)
    acted.Remember(Command("bob", session), "start " + std::to_string(session));
  acted.Remember(Command("bob", 0), "stop 0");  // acted on again: now the newest
  acted.Remember(Command("bob", 999), "start 999");
  EXPECT_EQ(acted.Size(), ActedCommands::kCapacity);
  EXPECT_TRUE(acted.IsLastActedOn(Command("bob", 0), "stop 0"));
  EXPECT_FALSE(acted.IsLastActedOn(Command("bob", 1), "start 1"));
  EXPECT_TRUE(acted.IsLastActedOn(Command("bob", 2), "start 2"));
  acted.Clear();
  EXPECT_FALSE(acted.IsLastActedOn(Command("bob", 0), "stop 0"));
}

}  // namespace
