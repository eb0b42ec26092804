#include "agent/SeenRequestIVs.h"

#include "common/crypto/RSAModule.h"

namespace {

// The IV as the session reads it from the text, NULs included.
std::string DecodedIV(const std::string& text) {
  int length = 0;
  const MallocBytes bytes = RSAModule::GetDecodedDatafromBase64(text, length);
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length));
}

}  // namespace

bool SeenRequestIVs::Remember(const std::string& ivText) {
  std::string iv = DecodedIV(ivText);
  if (!seen_.insert(iv).second) return false;
  order_.push_back(std::move(iv));
  if (order_.size() > kCapacity) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

void SeenRequestIVs::Clear() {
  order_.clear();
  seen_.clear();
}
