#include "common/base/SystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testsupport/TestSupport.h"

TEST(GetCpuCount, ReturnsAndLogsTheOnlineProcessors) {
  ScratchFolder folder;
  const std::string log = folder.File("agent.log");
  const unsigned count = GetCpuCount(log);
  EXPECT_EQ(count, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_NE(ReadWholeFile(log).find("  Number of online logical cpu(s): " + std::to_string(count) + "\n\n"),
            std::string::npos);
}

TEST(GetPhysicalRamText, AppendsTheRamLine) {
  std::string text = "head|";
  EXPECT_EQ(GetPhysicalRamText(text), 0);
  EXPECT_EQ(text, "head|RAM: Available physical RAM (MAX): 0 MegaBytes \n");
}
