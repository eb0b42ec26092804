#include "common/base/ThreadName.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case runs on a thread of its own, so the test runner keeps its name.
std::string NameGivenOnAThread(const char* name) {
  std::string seen;
  std::thread([&] {
    NameThisThread(name);
    seen = ThisThreadName();
  }).join();
  return seen;
}

TEST(ThreadName, TheSystemShowsTheNameCutToFifteenCharacters) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"net-media", "net-media"},
      {"exactly15chars_", "exactly15chars_"},
      {"a-name-longer-than-fifteen", "a-name-longer-t"},
  };
  for (const auto& each : cases) EXPECT_EQ(NameGivenOnAThread(each.given), each.shown) << each.given;
}

TEST(ThreadName, AMissingNameLeavesTheThreadsName) {
  std::string seen;
  std::thread([&] {
    NameThisThread("before");
    NameThisThread(nullptr);
    seen = ThisThreadName();
  }).join();
  EXPECT_EQ(seen, "before");
}

TEST(ThreadName, OnceNamesEachThreadByItsFirstCallOnly) {
  std::string first;
  std::string other;
  std::thread([&] {
    NameThisThreadOnce("snd-play");
    NameThisThreadOnce("something-else");
    first = ThisThreadName();
  }).join();
  std::thread([&] {
    NameThisThreadOnce("snd-capture");
    other = ThisThreadName();
  }).join();
  EXPECT_EQ(first, "snd-play");
  EXPECT_EQ(other, "snd-capture");
}

}  // namespace
