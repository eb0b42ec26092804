#pragma once
// Whether TinyXML would nest elements deeper than `maxDepth` in the tree it
// builds from `text`, found without letting it try: its parse recurses once per
// level, and a few thousand levels exhaust the stack.
//
// The check follows the parser's own reading of the text, construct by
// construct (TinyXML 2.6.2 as XmlDataParser sets it up, white space kept):
// elements, end tags, declarations, comments, CDATA, "<!...>" and other
// unknown nodes, attribute values with their quotes, character references and
// UTF-8 sequences, which can all carry markup the parser never reads as
// markup. Where the parser would read past the end of the text, or where the
// reading would hinge on an encoding name given through a reference, the text
// is refused.

#include <string>

bool XmlNestingWithin(const std::string& text, int maxDepth);
