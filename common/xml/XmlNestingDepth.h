#pragma once
// A scan of raw XML text, before any parser sees it, for how deeply its
// elements nest. Comments, CDATA sections, declarations and processing
// instructions are skipped; a start tag that is not self-closing opens a level
// and an end tag closes one. Malformed text can only make the count higher.
// A declaration or processing instruction with a '>' inside quotes, which the
// parser and this scan could end in different places, fails the check.

#include <string>

bool XmlNestingWithin(const std::string& text, int maxDepth);
