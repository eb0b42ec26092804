#include "common/base/ServerHost.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerHost, OnlyANameOrAddressWithAnOptionalPortPasses) {
  const struct {
    const char* host;
    bool valid;
  } cases[] = {
      {"example.org", true},    {"127.0.0.1:8080", true},  {"[::1]:443", true},       {"web-1.example", true},
      {"abcd", false},          {"undefined", false},      {"a.org:0", false},        {"a.org:65536", false},
      {"a.org:80x", false},     {"user@a.org", false},     {"a.org/path", false},     {"a.org?x=1", false},
      {"a.org#top", false},     {"a .org", false},         {"[::1]x", false},         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServerHost(c.host), c.valid) << c.host;
}

TEST(ServerHost, ABasePathIsEmptyOrAPlainAbsolutePath) {
  const struct {
    const char* path;
    bool valid;
  } cases[] = {
      {"", true},          {"/", true},           {"/base/path", true}, {"base", false},
      {"/a?b", false},     {"/a#b", false},       {"/a@b", false},      {"/a\\b", false},
      {"/a b", false},     {"/a\tb", false},      {"/a\nb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServerBasePath(c.path), c.valid) << c.path;
}

}  // namespace
