#include "client/engine/BargeinPromptDownload.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "common/base/FileHelpers.h"
#include "common/base/Settings.h"
#include "common/web/HttpClient.h"

namespace {

constexpr size_t kWavMarkBytes = 12;

bool StartsAsWav(const std::string& path) {
  char head[kWavMarkBytes] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file.read(head, sizeof head)) return false;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

bool DownloadBargeinPrompt(const std::string& address, const std::string& path) {
  // The HTTP client itself fetches nothing but http and https addresses.
  const std::chrono::seconds timeLimit(settings::PromptDownloadTimeLimitSeconds());
  if (!DownloadStraightToFile(address, path, kMaximumPromptBytes, timeLimit)) return false;
  if (StartsAsWav(path)) return true;
  RemoveFile(path);
  return false;
}
