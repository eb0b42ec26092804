#include "media/video/SessionInfoText.h"

#include <cstdlib>
#include <iterator>
#include <list>

#include "common/base/Base64.h"
#include "common/base/SplitString.h"
#include "common/base/TextHelpers.h"

namespace {

std::list<std::string> Split(std::string text, const char* delimiter) {
  std::list<std::string> pieces;
  SplitString(text, pieces, delimiter);
  return pieces;
}

std::string OrDefault(const std::string& value, const char* fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// "17,Ann,Room 2" names participant 17 "Ann \r\n Room 2"; an empty name is
// "Unknown", a missing one empty.
void AddParticipant(const std::string& entry, ParticipantTable& participants) {
  const std::list<std::string> fields = Split(entry, ",");
  if (fields.empty() || fields.front().empty()) return;
  // Numeric ids travel as digits within 32 bits; "0" is no user either.
  if (!IsNonZeroDecimal(fields.front())) return;
  auto field = std::next(fields.begin());
  std::string name;
  if (field != fields.end()) name = OrDefault(*field++, "Unknown");
  if (field != fields.end()) name += " \r\n " + *field;
  participants.emplace(static_cast<uint32_t>(std::strtoul(fields.front().c_str(), nullptr, 10)), name);
}

void AddParticipants(const std::string& value, SessionInfoTable& information, ParticipantTable& participants) {
  information.emplace("participants", value);
  for (const std::string& entry : Split(value, ";")) {
    if (entry.size() >= 2) AddParticipant(entry, participants);
  }
}

// Returns true for a "bargein" record.
bool ReadRecord(const std::string& record, SessionInfoTable& information, ParticipantTable& participants) {
  const std::list<std::string> parts = Split(record, ":");
  if (parts.size() < 2) return false;
  const std::string& key = parts.front();
  const std::string& value = *std::next(parts.begin());
  if (key == "site" || key == "location") {
    information.emplace(key, OrDefault(value, "null"));
  } else if (key == "apt" || key == "riskprofile") {
    information.emplace(key, OrDefault(value, "0"));
  } else if (key == "participants") {
    if (value.size() >= 2) AddParticipants(value, information, participants);
  } else if (key == "bargein") {
    information["bargein"] = OrDefault(value, "0");
    return true;
  }
  return false;
}

}  // namespace

void ParseSessionInfoText(const std::string& text, std::string& label, SessionInfoTable& information,
                          ParticipantTable& participants) {
  const std::list<std::string> fields = Split(text, "|");
  if (fields.empty()) return;
  label = fields.front();
  std::string inner;
  if (fields.size() >= 2 && std::next(fields.begin())->size() >= 2)
    Base64DecodeToString(*std::next(fields.begin()), inner);
  if (inner.empty()) return;

  bool bargeInSeen = false;
  for (const std::string& record : Split(inner, "|")) {
    if (!record.empty() && ReadRecord(record, information, participants)) bargeInSeen = true;
  }
  if (!bargeInSeen) information["bargein"] = "0";
}
