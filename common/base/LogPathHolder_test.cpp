#include "common/base/LogPathHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Readers copy while a writer keeps replacing the text with ones of other
// lengths (new buffers each time): every copy is one whole path, never a mix
// or a freed buffer (the sanitizers watch the latter).
TEST(LogPathHolder, ReadersAlwaysGetOneWholePathWhileItChanges) {
  const std::vector<std::string> paths = {"/d/vistrel.0.log", "/longer/folder/vistrel.1.log",
                                          "/a/much/longer/data/folder/than/the/others/vistrel.2.log"};
  LogPathHolder holder(paths[0]);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      const std::set<std::string> known(paths.begin(), paths.end());
      while (!stop) {
        const std::string copy = holder;
        if (known.count(copy) == 0) ++wrong;
      }
    });
  for (int round = 0; round < 20000; ++round) holder.Set(paths[round % paths.size()]);
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(holder.Get(), paths[19999 % paths.size()]);
}

}  // namespace
