#pragma once
// The ilbc-codec command line:
//   ilbc-codec decode [--no-enhancer] [--lose N] IN.lbc OUT.raw
// decodes an iLBC storage file into raw signed 16-bit little-endian samples;
// --lose N treats every Nth frame (the Nth, 2Nth, ...) as lost.
//   ilbc-codec encode 20|30 IN.raw OUT.lbc
// encodes raw signed 16-bit little-endian samples into a storage file of 20
// or 30 ms frames; samples that do not fill a last frame are left out.

#include <ostream>
#include <string>
#include <vector>

namespace ilbc {

// Runs the command given by `arguments` (without the program name) and
// returns the exit status: 0 done, 1 a file could not be read, parsed or
// written, 2 a usage error. Messages go to `errors`.
int RunCodecTool(const std::vector<std::string>& arguments, std::ostream& errors);

}  // namespace ilbc
