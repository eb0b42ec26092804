#pragma once
// A ring of fixed-size records for exactly one producer thread and one
// consumer thread, synchronised by two atomic positions alone: neither side
// ever locks, allocates or waits, so the ring may sit between a sound
// driver's real-time callback and an ordinary thread.
//
// The record count is a power of two. The storage is allocated once, by Init.
// `Flush` moves the read position and is only safe while the producer is idle
// (no stream running).

#include <atomic>
#include <cstddef>
#include <cstdint>

class LockFreeSpscRing {
 public:
  LockFreeSpscRing() = default;
  ~LockFreeSpscRing();
  LockFreeSpscRing(const LockFreeSpscRing&) = delete;
  LockFreeSpscRing& operator=(const LockFreeSpscRing&) = delete;

  // Raises `count` to the next power of two (0 and 1 give 1) and allocates
  // once. A failed allocation reports " <owner>::Init Could not allocate record
  // array .Application will exit." and ends the process with status 1.
  bool Init(uint32_t count, int32_t recordSize, const char* owner = "LockFreeSpscRing");
  bool IsReady() const { return storage_ != nullptr; }
  uint32_t Capacity() const { return count_; }

  size_t ReadAvailable() const;
  size_t WriteAvailable() const;

  // All records or none: false, with nothing written, when they do not fit or
  // the ring is not ready.
  bool Write(const void* data, size_t count);
  // As many of the records as fit; returns how many were written.
  size_t WriteSome(const void* data, size_t count);
  // Up to `count` records, as many as are there; returns how many were read.
  size_t Read(void* destination, size_t count);

  // The renderer's wake-up signal: one record holding the byte 1.
  void PostWakeUp();
  bool TakeWakeUp();

  void Flush();

 private:
  void CopyIn(size_t position, const uint8_t* data, size_t count);
  void CopyOut(size_t position, uint8_t* destination, size_t count) const;

  uint8_t* storage_ = nullptr;
  int32_t recordSize_ = 0;
  uint32_t count_ = 0;
  // Positions count records ever written and read; they wrap together with
  // size_t, and the index is the position masked by count - 1.
  std::atomic<size_t> writePosition_{0};
  std::atomic<size_t> readPosition_{0};
};
