#pragma once
// The memory that held datagrams take, by source, by source address and in
// total. Each held item adds its share through a HeldShare, which takes it
// back when the item goes, whichever table deletes it.

#include <cstddef>
#include <map>
#include <string>

#include "common/net/DatagramSource.h"

class HeldBytes {
 public:
  // Counts nothing when it throws.
  void Add(const DatagramSource& source, size_t bytes) {
    size_t& ofSource = bySource_[source];
    size_t& ofAddress = byAddress_[source.address];
    ofSource += bytes;
    ofAddress += bytes;
    total_ += bytes;
  }

  void Release(const DatagramSource& source, size_t bytes) {
    Subtract(bySource_, source, bytes);
    Subtract(byAddress_, source.address, bytes);
    total_ -= bytes;
  }

  size_t OfSource(const DatagramSource& source) const { return Of(bySource_, source); }
  size_t OfAddress(const std::string& address) const { return Of(byAddress_, address); }
  size_t Total() const { return total_; }

 private:
  template <typename Key>
  static void Subtract(std::map<Key, size_t>& table, const Key& key, size_t bytes) {
    const auto entry = table.find(key);
    entry->second -= bytes;
    if (entry->second == 0) table.erase(entry);
  }

  template <typename Key>
  static size_t Of(const std::map<Key, size_t>& table, const Key& key) {
    const auto entry = table.find(key);
    return entry == table.end() ? 0 : entry->second;
  }

  std::map<DatagramSource, size_t> bySource_;
  std::map<std::string, size_t> byAddress_;
  size_t total_ = 0;
};

// One held item's share of a HeldBytes, counted for as long as it lives.
class HeldShare {
 public:
  HeldShare(HeldBytes& held, const DatagramSource& source, size_t bytes)
      : held_(held), source_(source), bytes_(bytes) {
    held_.Add(source_, bytes_);
  }
  ~HeldShare() { held_.Release(source_, bytes_); }
  HeldShare(const HeldShare&) = delete;
  HeldShare& operator=(const HeldShare&) = delete;

 private:
  HeldBytes& held_;
  DatagramSource source_;
  size_t bytes_;
};
