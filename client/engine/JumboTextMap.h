#pragma once
// The jumbo monitoring texts that administrators send for the calls they
// watch, one per session id. An entry lives until a later store finds it more
// than the store's maximum age old; the first text for a session stays.
// Manager thread only; nothing here locks.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

struct JumboMonitoringText {
  uint32_t sessionId = 0;
  uint32_t senderId = 0;
  uint32_t senderIdCopy = 0;  // the record carries the sender twice
  std::string text;
  uint32_t zero = 0;
  time_t stored = 0;
};

class JumboTextMap {
 public:
  // Removes every entry more than `maximumAgeSeconds` whole seconds older
  // than `now`, then files the text unless the session already has one.
  void Store(uint32_t sessionId, uint32_t senderId, const std::string& text, time_t now, time_t maximumAgeSeconds);
  // The entry of the session, or null.
  const JumboMonitoringText* Find(uint32_t sessionId) const;
  size_t Size() const { return entries_.size(); }

 private:
  std::map<uint32_t, JumboMonitoringText> entries_;
};
