#pragma once
// The session information text that a remote screen receives: a label (the
// remaining time), "|", then the Base64 form of an inner text of
// "key:value" records separated by "|". The inner records fill a table of
// named values ("site", "apt", "location", "participants", "bargein",
// "riskprofile") and a table of participants ("id,name,place" entries
// separated by ";", named "name \r\n place").
//
// The text comes from outside: the Base64 decoder is bounded, and a
// participant whose id is not a decimal number within 32 bits is skipped.

#include <cstdint>
#include <map>
#include <string>

using SessionInfoTable = std::map<std::string, std::string>;
using ParticipantTable = std::map<uint32_t, std::string>;

// Both tables keep the first value stored under a key, except "bargein",
// which the last record sets and which becomes "0" when the inner text has
// none. A text without an inner part leaves the tables untouched.
void ParseSessionInfoText(const std::string& text, std::string& label, SessionInfoTable& information,
                          ParticipantTable& participants);
