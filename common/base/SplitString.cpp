#include "common/base/SplitString.h"

void SplitString(std::string& text, std::list<std::string>& pieces, const std::string& delimiter) {
  if (delimiter.empty()) return;
  std::string::size_type start = 0;
  for (auto found = text.find(delimiter); found != std::string::npos; found = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  text.clear();
}
