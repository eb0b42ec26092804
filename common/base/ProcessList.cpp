#include "common/base/ProcessList.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

bool IsProcessIdentifier(const char* entry) {
  if (*entry == '\0') return false;
  for (; *entry != '\0'; ++entry)
    if (!std::isdigit(static_cast<unsigned char>(*entry))) return false;
  return true;
}

// The state letter follows the last ")" of /proc/<pid>/stat (the command name
// inside the parentheses may hold anything, including ")").
// (The files of /proc report a length of 0: they are read to their end.)
bool IsLiveProcess(const std::string& processFolder) {
  std::ifstream file(processFolder + "/stat");
  std::ostringstream content;
  content << file.rdbuf();
  const std::string stat = content.str();
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

// The base name of the process's executable; empty when it cannot be read
// (a process of another user, or one that just ended).
std::string ExecutableBaseName(const std::string& processFolder) {
  char target[4096];
  const ssize_t length = readlink((processFolder + "/exe").c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<size_t>(length));
  // A program whose file was replaced while it runs is still that program.
  const std::string deletedMark = " (deleted)";
  if (path.size() > deletedMark.size() && path.compare(path.size() - deletedMark.size(), deletedMark.size(), deletedMark) == 0)
    path.resize(path.size() - deletedMark.size());
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The real user id from the "Uid:" line of /proc/<pid>/status (real,
// effective, saved, file system); false when the process just ended.
bool RealUserId(const std::string& processFolder, uid_t& user) {
  std::ifstream status(processFolder + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    std::istringstream ids(line.substr(4));
    unsigned long real = 0;
    if (!(ids >> real)) return false;
    user = static_cast<uid_t>(real);
    return true;
  }
  return false;
}

bool BelongsToThisUser(const std::string& processFolder) {
  uid_t user = 0;
  return RealUserId(processFolder, user) && user == getuid();
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

pid_t FindRunningProcess(const std::string& name) {
  if (name.empty()) return 0;
  std::unique_ptr<DIR, DirectoryCloser> processes(opendir("/proc"));
  if (!processes) return 0;
  while (const dirent* entry = readdir(processes.get())) {
    if (!IsProcessIdentifier(entry->d_name)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    if (ExecutableBaseName(folder) == name && BelongsToThisUser(folder) && IsLiveProcess(folder))
      return static_cast<pid_t>(std::stol(entry->d_name));
  }
  return 0;
}
