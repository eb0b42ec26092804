#include "client/engine/DataFolder.h"

#include <unistd.h>

#include "common/base/Settings.h"

std::string GetDataFolder() {
  const std::string shared = settings::SharedFolderRoot() + settings::kDataFolderLayout;
  if (access((shared + "/macosx.version").c_str(), R_OK) == 0) return shared;
  return settings::UserFolderRoot() + settings::kDataFolderLayout;
}

std::string ResolveDataFile(const std::string& name) {
  const std::string folder = GetDataFolder();
  return folder.empty() ? name : folder + "/" + name;
}
