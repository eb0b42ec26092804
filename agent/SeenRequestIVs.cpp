#include "agent/SeenRequestIVs.h"

#include <algorithm>

#include "common/base/HeldRecordBytes.h"
#include "common/crypto/RSAModule.h"

namespace {

// The IV as the session reads it from the text, NULs included.
std::string DecodedIV(const std::string& text) {
  int length = 0;
  const MallocBytes bytes = RSAModule::GetDecodedDatafromBase64(text, length);
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length));
}

// A set node holds the text and its cached hash; its buckets come to up to
// two an entry as the set grows.
constexpr size_t kSetEntryBytes = AllocatedBlockBytes(sizeof(void*) + sizeof(std::string) + sizeof(size_t)) +
                                  2 * sizeof(void*);

}  // namespace

size_t SeenRequestIVs::EntryBytes(const std::string& iv) {
  return sizeof(std::string) + kSetEntryBytes + 2 * HeapTextBytes(iv);
}

bool SeenRequestIVs::Remember(const std::string& ivText) {
  std::string iv = DecodedIV(ivText);
  if (!seen_.insert(iv).second) return false;
  bytes_ += EntryBytes(iv);
  order_.push_back(std::move(iv));
  while (order_.size() > 1 && (order_.size() > kCapacity || bytes_ > kMaxBytes)) ForgetOldest();
  return true;
}

void SeenRequestIVs::ForgetOldest() {
  bytes_ -= std::min(bytes_, EntryBytes(order_.front()));
  seen_.erase(order_.front());
  order_.pop_front();
}

void SeenRequestIVs::Clear() {
  order_.clear();
  seen_.clear();
  bytes_ = 0;
}
