// The host list document as outside input: what parses, and which hosts of a
// parsed list are kept.

#include <gtest/gtest.h>

#include <string>

#include "agent/MsgBuilder.h"
#include "common/base/Base64.h"
#include "testsupport/TestSupport.h"

namespace {

std::string Base64Of(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}

std::string HostDocument(const std::string& id, const std::string& port) {
  return "<HostList><Host><HostType>36</HostType><UserNumID>" + id + "</UserNumID><IP>10.0.0.1</IP><Port>" + port +
         "</Port></Host></HostList>";
}

TEST(HostListDocument, OnlyHostsWithAUsablePortAndIdAreKept) {
  ScratchFolder folder;
  MsgBuilder builder(folder.File("agent.log"));
  const struct {
    const char* id;
    const char* port;
    bool kept;
  } cases[] = {
      {"77", "1", true},          {"77", "65535", true},   {"4294967295", "4000", true},
      {"77", "0", false},         {"77", "65536", false},  {"77", "70000", false},
      {"77", "-1", false},        {"77", " 4000", false},  {"77", "", false},
      {"0", "4000", false},       {"-5", "4000", false},   {"4294967296", "4000", false},
      {"12a", "4000", false},
  };
  for (const auto& c : cases) {
    HostList hosts;
    ASSERT_TRUE(builder.ParseHostList(Base64Of(HostDocument(c.id, c.port)), hosts)) << c.id << " " << c.port;
    EXPECT_EQ(hosts.size(), c.kept ? 1u : 0u) << c.id << " " << c.port;
  }
}

TEST(HostListDocument, WhatDoesNotDecodeOrParseFailsAndAnEmptyListPasses) {
  ScratchFolder folder;
  MsgBuilder builder(folder.File("agent.log"));
  HostList hosts;
  EXPECT_FALSE(builder.ParseHostList("", hosts));
  EXPECT_FALSE(builder.ParseHostList("!!!!", hosts));
  EXPECT_FALSE(builder.ParseHostList(Base64Of("<HostList><Host>"), hosts));
  EXPECT_TRUE(builder.ParseHostList(Base64Of("<HostList></HostList>"), hosts));
  EXPECT_TRUE(builder.ParseHostList(Base64Of("<Other><Host><Port>4000</Port></Host></Other>"), hosts));
  EXPECT_TRUE(hosts.empty());
}

TEST(HostListDocument, BuiltListsReadBackInOrder) {
  ScratchFolder folder;
  MsgBuilder builder(folder.File("agent.log"));
  HostList sent;
  sent.emplace_back("36", 1234, "mac", "10.0.0.1", 4000, "key", "fog", 0);
  sent.back().HttpRessourcePath = "/path";
  sent.emplace_back("34", 4321, "", "10.0.0.2", 5000, "", "", 0);
  // Ids travel as signed decimals: one above 31 bits comes back negative and
  // is refused.
  sent.emplace_back("34", 4000000000u, "", "10.0.0.3", 5000, "", "", 0);
  std::string text;
  MsgBuilder::BuildHostListXml(sent, text);
  HostList read;
  ASSERT_TRUE(builder.ParseHostList(text, read));
  ASSERT_EQ(read.size(), 2u);
  const HostDataSet& first = read.front();
  EXPECT_EQ(first.HostType + first.HostMAC + first.HostIP + first.PublicKey + first.FogKey + first.HttpRessourcePath,
            "36mac10.0.0.1keyfog/path");
  EXPECT_EQ(first.UserNumericID, 1234u);
  EXPECT_EQ(first.HostPort, 4000);
  EXPECT_EQ(read.back().HostIP, "10.0.0.2");
  EXPECT_EQ(read.back().UserNumericID, 4321u);
}

}  // namespace
