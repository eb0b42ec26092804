#pragma once
// Removing secrets from XML text before it reaches a log. Works on the text
// itself in one pass, so it also serves documents that do not parse.

#include <string>

// The XML text with the content of every element called `name` emptied. Start
// tags are read with their quotes honoured. Where an element of that name (or
// what TinyXML could read as one) cannot be read for sure, the text is cut
// before it: a quote left open, references, bytes above ASCII or markup inside
// the element, an end tag other than its own, or no end at all.
std::string BlankElementText(const std::string& xml, const std::string& name);
