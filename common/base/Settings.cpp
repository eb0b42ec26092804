#include "common/base/Settings.h"

#include <cstdlib>

namespace settings {
namespace {

std::string FromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : fallback;
}

std::vector<std::string> ListFromEnvironment(const char* name, const std::vector<std::string>& fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  std::vector<std::string> items;
  std::string text(value);
  std::string::size_type start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// A positive whole number from the environment, else the fallback.
long NumberFromEnvironment(const char* name, long fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return end != value && *end == '\0' && number > 0 ? number : fallback;
}

const std::vector<std::string> kDefaultOrigins = {"http://localhost:8080", "http://127.0.0.1:8080"};

// A 2,048-bit key whose private half nobody here holds: a deployment supplies
// its service's own key.
const char* const kDefaultServerPublicKey =
    "LS0tLS1CRUdJTiBSU0EgUFVCTElDIEtFWS0tLS0tCk1JSUJDZ0tDQVFFQXVvOEp3Q1VidEhUVktFcmNqYVhCVEM3QlJHL0xCSGpIaXRZRUZtN1c0ZTRCQzRZUC85NFgKNWRXdnNPWC92aFljN3RkVktNM2xBamVZZUtpNmR3dzUvbjRQZ0pLUWwrcmxib0ZKZHVLUUViUGNxNVJJRk4xeAo0UWZxQmhHL3E2cmF0Ly9USFhQNEhRTktnbGx4Mkd4NnBPcFpHcGhrTXN1Q005WmZodDEvN05aOFNjNGlaOU5ECmdsMlpUUXFqWHhtM2pyYnBZOEdTdi9yTFpDdXNpTlMyMmQwSDJSWU4wa3IzSmxXMUpCOVFDSGxvRWRHY0QrNVUKZkk3MnRrWkc4UkplTy9DUHZTZ0U1YytkN1c4QmFsL1NoMnFDczh5b2tsdURhcEU0c1VYSlhqOUZ1WklFazlaYQpiQlhNbEdaNUMwbGs0NUpiQXpSR3RKSDV2MDF5bFhOMDVRSURBUUFCCi0tLS0tRU5EIFJTQSBQVUJMSUMgS0VZLS0tLS0K";

}  // namespace

std::vector<std::string> ClientAllowedOrigins() { return ListFromEnvironment("VISTREL_CLIENT_ORIGINS", kDefaultOrigins); }

std::vector<std::string> UpdaterAllowedOrigins() {
  return ListFromEnvironment("VISTREL_UPDATER_ORIGINS", kDefaultOrigins);
}

std::string ServerPublicKeyText() { return FromEnvironment("VISTREL_SERVER_PUBLIC_KEY", kDefaultServerPublicKey); }

std::string WebSuiteId() { return FromEnvironment("VISTREL_WEB_SUITE_ID", "VistrelWebSuiteAesCbc128Zero01"); }

std::string WideWebSuiteId() { return FromEnvironment("VISTREL_WIDE_WEB_SUITE_ID", "Vistrel-Wide-AES-CBC-256"); }

std::string SharedFolderRoot() { return FromEnvironment("VISTREL_SHARED_ROOT", "/Users/Shared"); }

std::string UserFolderRoot() { return FromEnvironment("VISTREL_USER_ROOT", FromEnvironment("HOME", "")); }

std::string ClientExecutablePath() {
  return FromEnvironment("VISTREL_CLIENT_EXECUTABLE", "/Applications/MacVistrel.app/Contents/MacOS/MacVistrel");
}

long HttpConnectTimeoutSeconds() { return NumberFromEnvironment("VISTREL_HTTP_CONNECT_TIMEOUT", 15); }

long HttpStallTimeoutSeconds() { return NumberFromEnvironment("VISTREL_HTTP_STALL_TIMEOUT", 60); }

long PromptDownloadTimeLimitSeconds() { return NumberFromEnvironment("VISTREL_PROMPT_DOWNLOAD_TIME_LIMIT", 30); }

std::string CameraSource() { return FromEnvironment("VISTREL_CAMERA", "auto"); }

bool SyntheticCameraNoise() { return FromEnvironment("VISTREL_SYNTHETIC_CAMERA_NOISE", "0") == "1"; }

}  // namespace settings
