#include "client/app/ClientArguments.h"

#include <algorithm>

bool HasEmbedArgument(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "embed") != arguments.end();
}
