#include "updater/LauncherRequest.h"

#include <gtest/gtest.h>

namespace {

struct RequestCase {
  const char* message;
  bool accepted;
  const char* scheme;
  const char* host;
};

const RequestCase kCases[] = {
    {"https|abcde|page|user", true, "https", "abcde"},
    {"http|127.0.0.1:8080|page|user|more", true, "http", "127.0.0.1:8080"},
    {"http|updates.example.com|||x", true, "http", "updates.example.com"},
    {"http|[::1]:443|page|user", true, "http", "[::1]:443"},
    {"http|localhost|page|", false, "", ""},  // the empty last field does not count
    {"http|localhost||", false, "", ""},
    {"http|localhost|page", false, "", ""},
    {"", false, "", ""},
    {"HTTP|localhost|page|user", false, "", ""},
    {"ftp|localhost|page|user", false, "", ""},
    {"http|abcd|page|user", false, "", ""},
    {"http|undefined|page|user", false, "", ""},
    {"http|me@localhost|page|user", false, "", ""},
    {"http|localhost/path|page|user", false, "", ""},
    {"http|localhost?q=1|page|user", false, "", ""},
    {"http|localhost#part|page|user", false, "", ""},
    {"http|local host|page|user", false, "", ""},
    {"http|localhost\\x|page|user", false, "", ""},
    {"http|localhost%2f|page|user", false, "", ""},
    {"http|localhost:|page|user", false, "", ""},
    {"http|localhost:0|page|user", false, "", ""},
    {"http|localhost:65536|page|user", false, "", ""},
    {"http|localhost:80:80|page|user", false, "", ""},
    {"http|[::1|page|user", false, "", ""},
    {"http|[::1]x|page|user", false, "", ""},
    {"http|[]:80|page|user", false, "", ""},
};

TEST(ParseLauncherRequest, AcceptsOnlyFourFieldsWithAKnownSchemeAndAPlainHost) {
  for (const RequestCase& request : kCases) {
    UpdateServer server;
    EXPECT_EQ(ParseLauncherRequest(request.message, server), request.accepted) << request.message;
    EXPECT_EQ(server.scheme, request.scheme) << request.message;
    EXPECT_EQ(server.host, request.host) << request.message;
  }
}

}  // namespace
