#pragma once
// Removing secrets from XML text before it reaches a log. Works on the text
// itself, so it also serves documents that do not parse.

#include <string>

// The XML text with the content of every element called `name` emptied; an
// element left open loses everything behind its start tag.
std::string BlankElementText(const std::string& xml, const std::string& name);
