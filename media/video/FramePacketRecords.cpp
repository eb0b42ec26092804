#include "media/video/FramePacketRecords.h"

namespace {

constexpr size_t kLengthPrefixBytes = 4;

uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

std::vector<ByteRange> SplitFramePacketRecords(const uint8_t* data, size_t size, bool* complete) {
  std::vector<ByteRange> records;
  *complete = true;
  size_t at = 0;
  while (at < size) {
    if (size - at < kLengthPrefixBytes) {
      *complete = false;
      break;
    }
    const size_t length = ReadBigEndian32(data + at);
    at += kLengthPrefixBytes;
    if (length > size - at) {
      *complete = false;
      break;
    }
    records.push_back({at, length});
    at += length;
  }
  return records;
}
