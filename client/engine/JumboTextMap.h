#pragma once
// The jumbo monitoring texts that administrators send for the calls they
// watch, one per session id. An entry lives until a later store finds it more
// than the store's maximum age old; the first text for a session stays.
//
// The texts come through the bridge, each under a session id of its own, and
// stay for hours: the map is bounded by entries and by bytes (each entry
// counted with its node and text), and a store that finds it full lets the
// oldest entries go first. An administrator watches a handful of calls.
// Manager thread only; nothing here locks.

#include <cstddef>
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
  static constexpr size_t kMaxEntries = 64;
  // Room for the longest text the bridge takes (a megabyte) and then some.
  static constexpr size_t kMaxBytes = 2u << 20;

  // Removes every entry more than `maximumAgeSeconds` whole seconds older
  // than `now`, then files the text unless the session already has one,
  // making room by letting the oldest entries go.
  void Store(uint32_t sessionId, uint32_t senderId, const std::string& text, time_t now, time_t maximumAgeSeconds);
  // The entry of the session, or null.
  const JumboMonitoringText* Find(uint32_t sessionId) const;
  size_t Size() const { return entries_.size(); }
  // What the entries are counted at.
  size_t Bytes() const { return bytes_; }

 private:
  using Entries = std::map<uint32_t, JumboMonitoringText>;
  static size_t EntryBytes(const std::string& text);
  Entries::iterator Erase(Entries::iterator entry);
  void EraseOldest();

  Entries entries_;
  size_t bytes_ = 0;
};
