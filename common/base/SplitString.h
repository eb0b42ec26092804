#pragma once

#include <list>
#include <string>

// Cuts `text` at each occurrence of the non-empty `delimiter` and appends the
// pieces in order: empty pieces between delimiters are kept, an empty last
// piece is not. `text` is consumed (empty afterwards).
void SplitString(std::string& text, std::list<std::string>& pieces, const std::string& delimiter);
