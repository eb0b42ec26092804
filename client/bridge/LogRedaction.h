#pragma once
// Log texts without the web session tokens of the login. Tokens are removed by
// field, before the text is formatted into a log line.

#include <cstddef>
#include <string>

#include "common/xml/XmlElementRedaction.h"

// `text` with the field at `index` emptied (fields separated by `separator`;
// empty fields count). A text with fewer fields comes back unchanged.
std::string BlankField(const std::string& text, char separator, size_t index);

// A bridge request's message text as it may be logged: the login text (101,
// 111) and the call text (104) without their token field, the login document (119) without its session
// token, and the call, volume and monitoring requests (113, 114, 117) without
// the token they carry.
std::string RedactBridgeMessage(unsigned code, const std::string& message);
