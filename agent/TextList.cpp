#include "agent/TextList.h"

#include <algorithm>

bool TextListContains(const std::list<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool TextListAddUnique(std::list<std::string>& list, const std::string& text) {
  if (TextListContains(list, text)) return false;
  list.push_back(text);
  return true;
}

bool TextListAddBounded(std::list<std::string>& list, const std::string& text, size_t bound) {
  if (!TextListAddUnique(list, text)) return false;
  if (list.size() > bound) list.pop_front();
  return true;
}

void TextListRemoveAll(std::list<std::string>& list, const std::string& text) { list.remove(text); }
