#include "common/xml/XmlDataParser.h"

#include <gtest/gtest.h>

#include <string>

#include "common/xml/XmlTemplates.h"

namespace {

const char* const kAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
    "<Response version=\"0.1\">\n"
    "    <Status>SUCCESS</Status>\n"
    "    <Signed>  two lines\n  kept as sent  </Signed>\n"
    "    <Host><HostIP>10.0.0.1</HostIP><HostPort>61115</HostPort></Host>\n"
    "    <Other>x</Other>\n"
    "    <Host><HostIP>10.0.0.2</HostIP></Host>\n"
    "    <host><HostIP>10.0.0.3</HostIP></host>\n"
    "    <Mixed><Inner>i</Inner>late text</Mixed>\n"
    "</Response>\n";

std::string RepeatedText(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::string Nested(int depth) { return RepeatedText("<a>", depth) + RepeatedText("</a>", depth); }

TEST(XmlDataParser, ReadsValuesAndDataSetsByExactNames) {
  XmlDataParser parser;
  parser.Parse(kAnswer);
  ASSERT_TRUE(parser.IsParsed()) << parser.ErrorText();

  std::string value = "old";
  EXPECT_TRUE(parser.GetValue("Status", {}, value, true));
  EXPECT_EQ(value, "SUCCESS");
  EXPECT_TRUE(parser.GetValue("Absent", {}, value, true));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(parser.GetValue("Signed", {"Response"}, value, false));
  EXPECT_EQ(value, "  two lines\n  kept as sent  ");
  EXPECT_TRUE(parser.GetValue("Mixed", {"Response"}, value, false));
  EXPECT_EQ(value, "");  // its first child is an element
  value = "unchanged";
  EXPECT_FALSE(parser.GetValue("Status", {"response"}, value, false));
  EXPECT_EQ(value, "unchanged");

  DataSetList hosts;
  ASSERT_TRUE(parser.SelectDataSets("Host", {"Response"}, hosts));
  ASSERT_EQ(hosts.size(), 2u);
  std::string ip;
  GetDataSetItemValue(hosts, "HostIP", ip, 0);
  EXPECT_EQ(ip, "10.0.0.1");
  EXPECT_EQ(hosts.front().items.size(), 2u);
  EXPECT_EQ(hosts.back().items.front().TextValue, "10.0.0.2");
  EXPECT_EQ(hosts.back().items.size(), 1u);

  DataSetList none;
  EXPECT_FALSE(parser.SelectDataSets("HOST", {"Response"}, none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(parser.CollectDataSets({}, none, false));
}

TEST(XmlDataParser, ATemplateBuildsTheRequestInCallOrder) {
  XmlDataParser parser;
  parser.Parse(PeerSessionRequestTemplate);
  ASSERT_TRUE(parser.IsParsed());
  parser.ClearRootChildren();
  EXPECT_TRUE(parser.AddElement({"Request"}, "RequestName", "PeerSessionRequest"));
  EXPECT_TRUE(parser.AddElement({"Request"}, "Empty", ""));
  EXPECT_TRUE(parser.AddElement({"Request"}, "Text", "a<b & \"c\""));
  EXPECT_FALSE(parser.AddElement({"Nowhere"}, "Lost", "x"));
  std::string printed;
  parser.Print(printed);
  EXPECT_EQ(printed,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<Request version=\"0.1\">\n"
            "    <RequestName>PeerSessionRequest</RequestName>\n"
            "    <Empty />\n"
            "    <Text>a&lt;b &amp; &quot;c&quot;</Text>\n"
            "</Request>\n");

  XmlDataParser reread;
  reread.Parse(printed);
  std::string text;
  reread.GetValue("Text", {}, text, true);
  EXPECT_EQ(text, "a<b & \"c\"");
}

TEST(XmlDataParser, DataSetsAddedWithItems) {
  XmlDataParser parser;
  parser.Parse(HostListTemplate);
  parser.ClearRootChildren();
  DataSetList hosts;
  hosts.emplace_back("Host", "", std::list<DataSetItem>{{"HostIP", "10.0.0.1"}, {"HostPort", ""}});
  ASSERT_TRUE(parser.AddDataSets({"HostList"}, hosts));
  std::string printed;
  parser.Print(printed);
  EXPECT_EQ(printed,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<HostList>\n"
            "    <Host>\n"
            "        <HostIP>10.0.0.1</HostIP>\n"
            "        <HostPort />\n"
            "    </Host>\n"
            "</HostList>\n");
}

// Every template gives its declaration and root, and loses its placeholders.
TEST(XmlDataParser, TemplatesFixDeclarationAndRoot) {
  struct Case {
    const char* text;
    const char* root;
  };
  const std::string envelopeRoot = std::string("<") + kSecureEnvelopeRootName + " />";
  const Case cases[] = {
      {HostListTemplate, "<HostList />"},
      {UserDescriptorTemplate, "<Request />"},
      {UserNumericIDRequestTemplate, "<Request version=\"0.1\" />"},
      {UserHostInfosRequestTemplate, "<Request version=\"0.1\" />"},
      {UserSessionInfosReportTemplate, "<Request version=\"0.1\" />"},
      {UserHostInfosRegistrationTemplate, "<Request version=\"0.1\" />"},
      {CertificateRegistrationRequestTemplate, "<Request version=\"0.1\" />"},
      {SecureEnvelopeTemplate, envelopeRoot.c_str()},
      {PeerSessionRequestTemplate, "<Request version=\"0.1\" />"},
      {PeerSessionResponseTemplate, "<Response version=\"0.1\" />"},
      {ExtraInfosTemplate, "<Request version=\"0.1\" />"},
  };
  for (const Case& c : cases) {
    XmlDataParser parser;
    parser.Parse(c.text);
    parser.ClearRootChildren();
    std::string printed;
    parser.Print(printed);
    EXPECT_EQ(printed, std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n") + c.root + "\n") << c.text;
  }
  EXPECT_EQ(std::string(kSecureEnvelopeRootName).size(), 19u);
}

TEST(XmlDataParser, ATextOrCommentThatSpellsAnElementsNameDoesNotHideIt) {
  XmlDataParser parser;
  parser.Parse("<Request>Status<!--Status--><Status>SUCCESS</Status></Request>");
  ASSERT_TRUE(parser.IsParsed()) << parser.ErrorText();
  std::string value;
  EXPECT_TRUE(parser.GetValue("Status", {"Request"}, value, false));
  EXPECT_EQ(value, "SUCCESS");
}

TEST(XmlDataParser, RefusedInputLeavesTheParserUnparsed) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"unclosed element", "<Request><Status>SUCCESS</Status>", "does not parse"},
      {"mismatched end", "<Request><Status>x</status></Request>", "does not parse"},
      {"empty", "", "does not parse"},
      {"deep", Nested(XmlDataParser::kMaxNestingDepth + 1), "nests deeper"},
      {"very deep", Nested(100000), "nests deeper"},
      // Stray end tags before the root must not buy extra levels for it.
      {"deep behind stray end tags", RepeatedText("</x>", 100) + Nested(XmlDataParser::kMaxNestingDepth + 1),
       "nests deeper"},
      // The parser takes the end tags for the declaration's version text.
      {"end tags hidden in a declaration",
       RepeatedText("<a>", 30) + "<?xml version=\"" + RepeatedText("</a>", 30) + "\"?>" + Nested(30) +
           RepeatedText("</a>", 30),
       "nests deeper"},
      // The parser reads "<1 '>" as an unknown node that ends at its '>'; a
      // scan that took the quote for an attribute's saw no tags behind it.
      {"levels behind a quote in an unknown node", "<r><1 '>" + Nested(41) + "</r>", "nests deeper"},
      {"50,000 levels behind a quote in an unknown node", "<1 '>" + Nested(50000), "nests deeper"},
      // In UTF-8 the parser steps over a whole sequence, past the text's end.
      {"UTF-8 sequence cut by the end", "<?xml version=\"1.0\"?><a>x\xE0", "run past its end"},
      {"oversized", "<a>" + std::string(XmlDataParser::kMaxDocumentBytes, 'x') + "</a>", "exceeds the limit"},
  };
  for (const Case& c : cases) {
    XmlDataParser parser;
    parser.Parse(c.text);
    EXPECT_FALSE(parser.IsParsed()) << c.what;
    EXPECT_NE(parser.ErrorText().find(c.reason), std::string::npos) << c.what << ": " << parser.ErrorText();
    std::string out = "kept";
    parser.Print(out);
    EXPECT_EQ(out, "kept") << c.what;
    EXPECT_TRUE(parser.GetValue("Status", {}, out, true)) << c.what;
    EXPECT_EQ(out, "") << c.what;
    out = "kept";
    EXPECT_FALSE(parser.GetValue("Status", {"Request"}, out, false)) << c.what;
    EXPECT_EQ(out, "kept") << c.what;
    EXPECT_FALSE(parser.AddElement({"Request"}, "X", "y")) << c.what;
  }
}

// Empty elements are levels of the tree like any other; comments, CDATA,
// quoted values and unknown nodes are not, whatever they spell.
TEST(XmlDataParser, NestingCountsTheElementsOfTheTree) {
  const int limit = XmlDataParser::kMaxNestingDepth;
  const std::string inner =
      "<!-- <x><x><x> --><![CDATA[<y><y>]]><e/><f attr=\"a><b>\" /><?pi <z> ?><!DOCTYPE <w>>";
  XmlDataParser deepest;
  deepest.Parse(RepeatedText("<a>", limit - 1) + inner + RepeatedText("</a>", limit - 1));
  EXPECT_TRUE(deepest.IsParsed()) << deepest.ErrorText();
  XmlDataParser tooDeep;
  tooDeep.Parse(RepeatedText("<a>", limit) + "<e/>" + RepeatedText("</a>", limit));
  EXPECT_FALSE(tooDeep.IsParsed());
}

}  // namespace
