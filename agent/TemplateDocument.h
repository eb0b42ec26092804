#pragma once
// Prints a document from one of the XML templates: the root keeps its name and
// attributes, the children are the given ones in order.

#include <initializer_list>
#include <string>

struct TemplateChild {
  const char* name;
  const std::string& value;
};

void PrintFromTemplate(const char* documentTemplate, const char* rootName,
                       std::initializer_list<TemplateChild> children, std::string& document);
