#pragma once
// The system information lines that the agent logs at start.

#include <string>

// The number of online logical processors, at least 1; logged to `logPath`.
unsigned GetCpuCount(const std::string& logPath);

// Appends the RAM line. The amount is not measured: it always reads 0.
int GetPhysicalRamText(std::string& text);
