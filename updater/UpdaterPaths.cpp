#include "updater/UpdaterPaths.h"

#include "common/base/Settings.h"

std::string GetSharedDataFolder() { return settings::SharedFolderRoot() + settings::kDataFolderLayout; }

std::string GetUpdaterLogPath() { return GetSharedDataFolder() + "/qiv-updater.log"; }

std::string GetClientFolder() {
  const std::string executable = settings::ClientExecutablePath();
  const auto slash = executable.rfind('/');
  return slash == std::string::npos ? std::string(".") : executable.substr(0, slash);
}

std::string GetClientName() {
  const std::string executable = settings::ClientExecutablePath();
  const auto slash = executable.rfind('/');
  return slash == std::string::npos ? executable : executable.substr(slash + 1);
}
