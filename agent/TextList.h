#pragma once
// Lists of command texts: the live-sink commands, the acknowledged record
// commands and a recorder's acknowledged capture statuses. Texts match only
// exactly.

#include <cstddef>
#include <list>
#include <string>

bool TextListContains(const std::list<std::string>& list, const std::string& text);
// Appends the text unless the list holds it; true when it appended.
bool TextListAddUnique(std::list<std::string>& list, const std::string& text);
// As TextListAddUnique; when that makes the list longer than `bound`, its
// oldest entry goes.
bool TextListAddBounded(std::list<std::string>& list, const std::string& text, size_t bound);
void TextListRemoveAll(std::list<std::string>& list, const std::string& text);
