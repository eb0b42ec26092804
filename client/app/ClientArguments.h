#pragma once

#include <string>
#include <vector>

// True when one argument is exactly "embed": the client then renders into the
// video map files instead of its own windows.
bool HasEmbedArgument(const std::vector<std::string>& arguments);
