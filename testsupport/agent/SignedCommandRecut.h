#pragma once
// For tests: a signed command with the texts of some elements replaced. The
// signature stays, and still holds when the joined texts are the same.

#include <gtest/gtest.h>

#include <map>
#include <string>

inline std::string RecutSignedCommand(std::string text, const std::map<std::string, std::string>& changes) {
  for (const auto& [name, value] : changes) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t start = text.find(open);
    const size_t end = text.find(close);
    if (start == std::string::npos || end == std::string::npos) {
      ADD_FAILURE() << name << " is not in " << text;
      continue;
    }
    text.replace(start + open.size(), end - start - open.size(), value);
  }
  return text;
}
