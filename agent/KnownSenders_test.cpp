#include "agent/KnownSenders.h"

#include <gtest/gtest.h>

namespace {

TEST(KnownSenders, EndpointsAreKnownAtTheirPortAndTheServicesHostsAtAny) {
  KnownSenders known;
  EXPECT_FALSE(known.IsKnownAddress("10.0.0.7"));
  EXPECT_TRUE(known.Replace({{"10.0.0.7", 7000}, {"10.0.0.1", 5000}}, {"10.0.0.2"}));
  EXPECT_TRUE(known.IsKnownEndpoint({"10.0.0.7", 7000}));
  EXPECT_FALSE(known.IsKnownEndpoint({"10.0.0.7", 7001}));
  EXPECT_TRUE(known.IsKnownEndpoint({"10.0.0.2", 40000}));
  EXPECT_TRUE(known.IsKnownAddress("10.0.0.7"));
  EXPECT_TRUE(known.IsKnownAddress("10.0.0.2"));
  EXPECT_FALSE(known.IsKnownAddress("10.0.0.8"));
  EXPECT_EQ(known.Addresses(), (std::set<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.7"}));

  EXPECT_FALSE(known.Replace({{"10.0.0.1", 5000}, {"10.0.0.7", 7000}}, {"10.0.0.2"})) << "the same again";
  EXPECT_TRUE(known.Replace({{"10.0.0.7", 7000}}, {"10.0.0.2"}));
  EXPECT_FALSE(known.IsKnownAddress("10.0.0.1"));
}

TEST(KnownSenders, AMarkedChangeIsTakenOnce) {
  KnownSenders known;
  EXPECT_TRUE(known.TakeChangeMark()) << "nothing published yet";
  EXPECT_FALSE(known.TakeChangeMark());
  known.MarkChanged();
  EXPECT_TRUE(known.TakeChangeMark());
  EXPECT_FALSE(known.TakeChangeMark());
}

}  // namespace
