#include "media/audio/LockFreeSpscRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(LockFreeSpscRing, SizesWritesAndReads) {
  struct Case {
    const char* what;
    uint32_t requested;
    uint32_t capacity;
    size_t filled;
    size_t write;
    bool writeResult;
    size_t read;
    size_t readResult;
  };
  const Case cases[] = {
      {"100 rounds up to 128, a write that fits", 100, 128, 0, 100, true, 50, 50},
      {"a power of two stays", 131072, 131072, 0, 1000, true, 1000, 1000},
      {"0 gives 1", 0, 1, 0, 1, true, 1, 1},
      {"a write beyond the room writes nothing", 100, 128, 100, 29, false, 200, 100},
      {"a write of exactly the room", 100, 128, 100, 28, true, 128, 128},
      {"a read beyond what is there reads it all", 16, 16, 5, 0, true, 9, 5},
      {"a read of an empty ring reads nothing", 16, 16, 0, 0, true, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockFreeSpscRing ring;
    ASSERT_TRUE(ring.Init(c.requested, sizeof(int16_t)));
    EXPECT_EQ(ring.Capacity(), c.capacity);
    std::vector<int16_t> data(c.filled + c.write);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i);
    ASSERT_TRUE(ring.Write(data.data(), c.filled));
    EXPECT_EQ(ring.Write(data.data() + c.filled, c.write), c.writeResult);
    const size_t held = c.filled + (c.writeResult ? c.write : 0);
    EXPECT_EQ(ring.ReadAvailable(), held);
    std::vector<int16_t> out(c.read + 1, -1);
    EXPECT_EQ(ring.Read(out.data(), c.read), c.readResult);
    for (size_t i = 0; i < c.readResult; ++i) ASSERT_EQ(out[i], static_cast<int16_t>(i));
    EXPECT_EQ(out[c.readResult], -1);
  }
}

TEST(LockFreeSpscRing, PartialWriteTakesWhatFitsAndFlushEmpties) {
  LockFreeSpscRing ring;
  ring.Init(8, 2);
  const int16_t samples[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(ring.WriteSome(samples, 12), 8u);
  EXPECT_EQ(ring.WriteSome(samples, 1), 0u);
  ring.Flush();
  EXPECT_EQ(ring.ReadAvailable(), 0u);
  EXPECT_EQ(ring.WriteAvailable(), 8u);
}

TEST(LockFreeSpscRing, NotReadyRefusesEverything) {
  LockFreeSpscRing ring;
  const int16_t sample = 1;
  EXPECT_FALSE(ring.IsReady());
  EXPECT_FALSE(ring.Write(&sample, 1));
  EXPECT_FALSE(ring.TakeWakeUp());
}

TEST(LockFreeSpscRing, WakeUpBytes) {
  LockFreeSpscRing ring;
  ring.Init(100, 1);
  ring.PostWakeUp();
  ring.PostWakeUp();
  EXPECT_TRUE(ring.TakeWakeUp());
  EXPECT_TRUE(ring.TakeWakeUp());
  EXPECT_FALSE(ring.TakeWakeUp());
}

// Odd-sized pieces wrap the ring at every possible offset; every sample must
// arrive once and in order.
TEST(LockFreeSpscRing, TwoThreadsPassTenMillionSamplesInOrder) {
  constexpr uint32_t kTotal = 10'000'000;
  LockFreeSpscRing ring;
  ring.Init(4096, sizeof(uint32_t));
  std::thread producer([&ring] {
    std::vector<uint32_t> piece(997);
    uint32_t next = 0;
    size_t size = 1;
    while (next < kTotal) {
      size = size % 990 + 7;  // 7 to 996
      const size_t count = std::min<size_t>(size, kTotal - next);
      for (size_t i = 0; i < count; ++i) piece[i] = next + static_cast<uint32_t>(i);
      const size_t written = ring.WriteSome(piece.data(), count);
      next += static_cast<uint32_t>(written);
      if (written == 0) std::this_thread::yield();
    }
  });
  std::vector<uint32_t> piece(613);
  uint32_t expected = 0;
  bool inOrder = true;
  size_t size = 1;
  while (expected < kTotal) {
    size = size % 610 + 3;  // 3 to 612
    const size_t read = ring.Read(piece.data(), size);
    for (size_t i = 0; i < read; ++i) inOrder = inOrder && piece[i] == expected++;
    if (read == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, kTotal);
  EXPECT_EQ(ring.ReadAvailable(), 0u);
}

}  // namespace
