#pragma once
// The echo-cancel command line:
//   echo-cancel FAR.raw NEAR.raw OUT.raw
// runs NEAR (what the microphone took) through an active echo canceller
// whose far end is FAR (what the speaker played), as a call does, writes the
// result to OUT and prints the echo return loss enhancement from 2 s on.
// Raw files are 8000 Hz mono signed 16-bit little-endian samples.

#include <ostream>
#include <string>
#include <vector>

// Runs the command given by `arguments` (without the program name) and
// returns the exit status: 0 done, 1 a file could not be read or written,
// 2 a usage error. The result line goes to `out`, messages to `errors`.
int RunEchoCancelTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
