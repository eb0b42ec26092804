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
      {"<a><clientLoginSessionToken>never closed s3cret", "<a>"},
      {"<a><clientLoginSessionToken", "<a>"},
      // A '>' inside a quoted value neither ends the tag nor makes it empty.
      {"<a><clientLoginSessionToken a=\"/>\">s3cret</clientLoginSessionToken></a>",
       "<a><clientLoginSessionToken a=\"/>\"></clientLoginSessionToken></a>"},
      {"<t><clientLoginSessionToken>s3cret</clientLoginSessionToken  ><x>1</x></t>",
       "<t><clientLoginSessionToken></clientLoginSessionToken  ><x>1</x></t>"},
      // What cannot be read for sure is cut, from the element on.
      {"<a><clientLoginSessionToken a=\"/>s3cret</clientLoginSessionToken></a>", "<a>"},
      {"<!-- <clientLoginSessionToken a=\" --> <clientLoginSessionToken>s3cret</clientLoginSessionToken> \">"
       "x</clientLoginSessionToken>",
       "<!-- "},
      {"<a><clientLoginSessionToken><![CDATA[</clientLoginSessionToken>]]>s3cret</clientLoginSessionToken></a>",
       "<a>"},
      {"<a><clientLoginSessionToken>&#x</clientLoginSessionToken>x1;s3cret</clientLoginSessionToken></a>", "<a>"},
      {"<a><clientLoginSessionToken>s3\xE0</clientLoginSessionToken>cret</clientLoginSessionToken></a>", "<a>"},
      {"<a><\xEF\xBB\xBF clientLoginSessionToken>s3cret</clientLoginSessionToken></a>", "<a>"},
      {"<a><clientLoginSessionToken>s3cret</clientLoginSessionTokenX></a>", "<a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlankElementText(c.xml, name), c.expected) << c.xml;
}
