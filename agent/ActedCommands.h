#pragma once
// The last signed record or monitoring command that the agent acted on, per
// user and session number. The web service sends a command again until it
// hears the acknowledgement, and anyone who saw a command can send its bytes
// again: a copy of the last one acted on is answered as the first was and
// changes nothing.
//
// The signed text carries no time and no counter, so a command older than
// the last one (a start sent again after its stop) cannot be told from a new
// order with the same texts, and is acted on.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "agent/records/RecordCommandInfos.h"

class ActedCommands {
 public:
  // Users and sessions beyond this many, the one acted on longest ago is
  // forgotten.
  static constexpr size_t kCapacity = 64;

  // Whether the text is the last command acted on for its user and session.
  bool IsLastActedOn(const RecordCommandInfos& record, const std::string& text) const;
  void Remember(const RecordCommandInfos& record, const std::string& text);
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string userName;
    uint32_t sessionId = 0;
    std::string text;
  };
  std::list<Entry>::const_iterator Find(const RecordCommandInfos& record) const;

  std::list<Entry> entries_;  // the most recently acted on last
};
