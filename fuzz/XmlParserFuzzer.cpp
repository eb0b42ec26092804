// libFuzzer target for the XML parser with its caps. The input is the
// document. Differentially: for several caps, every document that the nesting
// check admits is parsed by TinyXML itself, and the tree it built, even when
// the parse failed part way, must be no deeper than the cap. Then the parser
// as the program uses it reads, extends and prints the document.

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/xml/DataSet.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlNestingDepth.h"

namespace {

int ElementDepth(const TiXmlNode& node) {
  int deepest = 0;
  for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    const int depth = ElementDepth(*child);
    if (depth > deepest) deepest = depth;
  }
  return node.ToElement() != nullptr ? deepest + 1 : deepest;
}

void CheckDepthAgainstTinyXml(const std::string& text) {
  const int caps[] = {1, 2, 3, 5, XmlDataParser::kMaxNestingDepth};
  if (!XmlNestingWithin(text, XmlDataParser::kMaxNestingDepth)) return;
  TiXmlBase::SetCondenseWhiteSpace(false);  // as the program's parser sets it
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  const int depth = ElementDepth(document);
  for (const int cap : caps) {
    if (XmlNestingWithin(text, cap) && depth > cap) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckDepthAgainstTinyXml(text);

  XmlDataParser parser;
  parser.Parse(text);
  std::string value;
  parser.GetValue("Status", {}, value, true);
  DataSetList sets;
  if (parser.IsParsed()) {
    for (const char* root : {"Response", "Request"}) {
      parser.SelectDataSets("Host", {root}, sets);
      parser.GetValue("Status", {root}, value, false);
      parser.AddElement({root}, "Added", "value");
    }
    std::string printed;
    parser.Print(printed);
  }
  return 0;
}
