#include "agent/ActedCommands.h"

#include <algorithm>

std::list<ActedCommands::Entry>::const_iterator ActedCommands::Find(const RecordCommandInfos& record) const {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.sessionId == record.SessionID && entry.userName == record.UserName;
  });
}

bool ActedCommands::IsLastActedOn(const RecordCommandInfos& record, const std::string& text) const {
  const auto entry = Find(record);
  return entry != entries_.end() && entry->text == text;
}

void ActedCommands::Remember(const RecordCommandInfos& record, const std::string& text) {
  const auto entry = Find(record);
  if (entry != entries_.end()) entries_.erase(entry);
  entries_.push_back({record.UserName, record.SessionID, text});
  if (entries_.size() > kCapacity) entries_.pop_front();
}
