#include "common/xml/XmlElementRedaction.h"

#include <gtest/gtest.h>

TEST(BlankElementText, EmptiesTheNamedElementsOnly) {
  const std::string name = "clientLoginSessionToken";
  const struct {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"<Params><clientLoginSessionToken>s3cret</clientLoginSessionToken><x>1</x></Params>",
       "<Params><clientLoginSessionToken></clientLoginSessionToken><x>1</x></Params>"},
      {"<a><clientLoginSessionToken k=\"v\">one</clientLoginSessionToken><clientLoginSessionToken>two"
       "</clientLoginSessionToken></a>",
       "<a><clientLoginSessionToken k=\"v\"></clientLoginSessionToken><clientLoginSessionToken>"
       "</clientLoginSessionToken></a>"},
      {"<a><clientLoginSessionTokenX>kept</clientLoginSessionTokenX></a>",
       "<a><clientLoginSessionTokenX>kept</clientLoginSessionTokenX></a>"},
      {"<a><clientLoginSessionToken/><b>kept</b></a>", "<a><clientLoginSessionToken/><b>kept</b></a>"},
      {"<a><clientLoginSessionToken>never closed s3cret", "<a><clientLoginSessionToken>"},
      {"<a><clientLoginSessionToken", "<a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlankElementText(c.xml, name), c.expected) << c.xml;
}
