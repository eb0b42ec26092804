#include "media/audio/LockFreeSpscRing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/base/Log.h"
#include "common/base/ProcessExit.h"

namespace {

uint32_t NextPowerOfTwo(uint32_t count) {
  uint32_t power = 1;
  while (power < count) power <<= 1;
  return power;
}

}  // namespace

LockFreeSpscRing::~LockFreeSpscRing() { std::free(storage_); }

bool LockFreeSpscRing::Init(uint32_t count, int32_t recordSize, const char* owner) {
  if (storage_ != nullptr) return true;
  count_ = NextPowerOfTwo(count);
  recordSize_ = recordSize;
  storage_ = static_cast<uint8_t*>(std::malloc(size_t{count_} * static_cast<size_t>(recordSize_)));
  if (storage_ == nullptr) {
    const std::string what = std::string(" ") + owner + "::Init Could not allocate record array .Application will exit.";
    ReportSystemError(what.c_str(), "", "", nullptr);
    EndProcess(1);
  }
  return true;
}

size_t LockFreeSpscRing::ReadAvailable() const {
  return writePosition_.load(std::memory_order_acquire) - readPosition_.load(std::memory_order_acquire);
}

size_t LockFreeSpscRing::WriteAvailable() const { return count_ - ReadAvailable(); }

bool LockFreeSpscRing::Write(const void* data, size_t count) {
  if (!IsReady() || count > WriteAvailable()) return false;
  return WriteSome(data, count) == count;
}

size_t LockFreeSpscRing::WriteSome(const void* data, size_t count) {
  if (!IsReady()) return 0;
  const size_t write = writePosition_.load(std::memory_order_relaxed);
  const size_t room = count_ - (write - readPosition_.load(std::memory_order_acquire));
  const size_t taken = std::min(count, room);
  CopyIn(write, static_cast<const uint8_t*>(data), taken);
  writePosition_.store(write + taken, std::memory_order_release);
  return taken;
}

size_t LockFreeSpscRing::Read(void* destination, size_t count) {
  if (!IsReady()) return 0;
  const size_t read = readPosition_.load(std::memory_order_relaxed);
  const size_t available = writePosition_.load(std::memory_order_acquire) - read;
  const size_t taken = std::min(count, available);
  CopyOut(read, static_cast<uint8_t*>(destination), taken);
  readPosition_.store(read + taken, std::memory_order_release);
  return taken;
}

void LockFreeSpscRing::CopyIn(size_t position, const uint8_t* data, size_t count) {
  if (count == 0) return;
  const size_t index = position & (count_ - 1);
  const size_t first = std::min(count, count_ - index);
  const size_t size = static_cast<size_t>(recordSize_);
  std::memcpy(storage_ + index * size, data, first * size);
  std::memcpy(storage_, data + first * size, (count - first) * size);
}

void LockFreeSpscRing::CopyOut(size_t position, uint8_t* destination, size_t count) const {
  if (count == 0) return;
  const size_t index = position & (count_ - 1);
  const size_t first = std::min(count, count_ - index);
  const size_t size = static_cast<size_t>(recordSize_);
  std::memcpy(destination, storage_ + index * size, first * size);
  std::memcpy(destination + first * size, storage_, (count - first) * size);
}

void LockFreeSpscRing::PostWakeUp() {
  const uint8_t one[8] = {1};  // one record of up to 8 bytes
  if (recordSize_ <= static_cast<int32_t>(sizeof one)) Write(one, 1);
}

bool LockFreeSpscRing::TakeWakeUp() {
  uint8_t record[8];
  return recordSize_ <= static_cast<int32_t>(sizeof record) && Read(record, 1) == 1;
}

void LockFreeSpscRing::Flush() { readPosition_.store(writePosition_.load(std::memory_order_acquire), std::memory_order_release); }
