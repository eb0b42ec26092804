// The ilbc-codec program; see CodecTool.h.

#include <iostream>
#include <string>
#include <vector>

#include "media/ilbc/CodecTool.h"

int main(int argc, char** argv) {
  return ilbc::RunCodecTool(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
