#include "common/base/ProcessExit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool BuiltWithLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Loses every pointer it allocates.
__attribute__((noinline)) void LoseMemory() {
  for (int i = 0; i < 64; ++i) {
    void* volatile lost = std::malloc(4096);
    lost = nullptr;
    (void)lost;
  }
}

TEST(EndProcessAfterLeakCheckDeathTest, AnOrderlyEndKeepsItsStatusWithoutALeak) {
  EXPECT_EXIT(EndProcessAfterLeakCheck(0), testing::ExitedWithCode(0), "");
}

TEST(EndProcessAfterLeakCheckDeathTest, ALeakTurnsTheStatusIntoTheSanitizersCode) {
  if (!BuiltWithLeakCheck()) GTEST_SKIP() << "no LeakSanitizer in this build";
  EXPECT_EXIT(
      {
        LoseMemory();
        EndProcessAfterLeakCheck(0);
      },
      testing::ExitedWithCode(kLeakFoundExitStatus), "");
}

}  // namespace
