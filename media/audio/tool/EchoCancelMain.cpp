// The echo-cancel program; see EchoCancelTool.h.

#include <iostream>
#include <string>
#include <vector>

#include "media/audio/EchoCancelTool.h"

int main(int argc, char** argv) {
  return RunEchoCancelTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
