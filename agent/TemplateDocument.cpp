#include "agent/TemplateDocument.h"

#include "common/xml/XmlDataParser.h"

void PrintFromTemplate(const char* documentTemplate, const char* rootName,
                       std::initializer_list<TemplateChild> children, std::string& document) {
  XmlDataParser parser;
  parser.Parse(documentTemplate);
  parser.ClearRootChildren();
  for (const TemplateChild& child : children) parser.AddElement({rootName}, child.name, child.value);
  parser.Print(document);
}
