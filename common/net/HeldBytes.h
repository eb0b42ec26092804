#pragma once
// The memory that held datagrams take, by source address and in total. Each
// held datagram adds its share when it is made and takes it back when it is
// deleted, whichever table deletes it.

#include <cstddef>
#include <map>
#include <string>

class HeldBytes {
 public:
  void Add(const std::string& address, size_t bytes) {
    byAddress_[address] += bytes;
    total_ += bytes;
  }

  void Release(const std::string& address, size_t bytes) {
    const auto entry = byAddress_.find(address);
    if (entry == byAddress_.end()) return;
    entry->second -= bytes;
    total_ -= bytes;
    if (entry->second == 0) byAddress_.erase(entry);
  }

  size_t OfAddress(const std::string& address) const {
    const auto entry = byAddress_.find(address);
    return entry == byAddress_.end() ? 0 : entry->second;
  }

  size_t Total() const { return total_; }

 private:
  std::map<std::string, size_t> byAddress_;
  size_t total_ = 0;
};
