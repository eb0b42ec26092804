// The video-codec program; see VideoCodecTool.h.

#include <iostream>
#include <string>
#include <vector>

#include "media/video/VideoCodecTool.h"

int main(int argc, char** argv) {
  return RunVideoCodecTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
