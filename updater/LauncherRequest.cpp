#include "updater/LauncherRequest.h"

#include <iterator>
#include <list>

#include "common/base/ServerHost.h"
#include "common/base/SplitString.h"

namespace {

constexpr size_t kRequiredFields = 4;

}  // namespace

bool ParseLauncherRequest(const std::string& message, UpdateServer& server) {
  std::string text = message;
  std::list<std::string> fields;
  SplitString(text, fields, "|");
  if (fields.size() < kRequiredFields) return false;
  const std::string& scheme = fields.front();
  const std::string& host = *std::next(fields.begin());
  if ((scheme != "http" && scheme != "https") || !IsValidServerHost(host)) return false;
  server.scheme = scheme;
  server.host = host;
  return true;
}
