#include "common/base/SystemInfo.h"

#include <unistd.h>

#include "common/base/Log.h"

unsigned GetCpuCount(const std::string& logPath) {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 0) {
    LogToFile("a+", logPath, "Number of online logical cpu(s): %u\n", static_cast<unsigned>(count));
    return static_cast<unsigned>(count);
  }
  ReportSystemError("!!!!!ERROR:: System :::", "Could not determine number of CPUs online ", "", logPath.c_str());
  return 1;
}

int GetPhysicalRamText(std::string& text) {
  text += "RAM: Available physical RAM (MAX): 0 MegaBytes \n";
  return 0;
}
