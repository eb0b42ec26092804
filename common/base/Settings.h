#pragma once
// The few values that belong to the deployment, with compiled-in defaults.
// Each can be overridden at run time by the environment variable named beside
// it; tests and the stand-in web service set them that way.

#include <string>
#include <vector>

namespace settings {

// VISTREL_CLIENT_ORIGINS: browser origins the client's bridge serves (comma-separated).
std::vector<std::string> ClientAllowedOrigins();
// VISTREL_UPDATER_ORIGINS: browser origins the updater's bridge serves.
std::vector<std::string> UpdaterAllowedOrigins();
// VISTREL_SERVER_PUBLIC_KEY: the web service's public key text (Base64 of its PEM form).
std::string ServerPublicKeyText();
// VISTREL_WEB_SUITE_ID: cipher-suite identifier of web requests (30 letters and digits).
std::string WebSuiteId();
// VISTREL_WIDE_WEB_SUITE_ID: the wide web suite identifier (24 letters, digits, hyphens).
std::string WideWebSuiteId();
// VISTREL_SHARED_ROOT: root of the machine-wide shared folder.
std::string SharedFolderRoot();
// VISTREL_USER_ROOT: root of the per-user folder (default: $HOME).
std::string UserFolderRoot();
// VISTREL_CLIENT_EXECUTABLE: the client program that the updater launches.
std::string ClientExecutablePath();
// VISTREL_HTTP_CONNECT_TIMEOUT: seconds an HTTP transfer may take to connect.
long HttpConnectTimeoutSeconds();
// VISTREL_HTTP_STALL_TIMEOUT: seconds an HTTP transfer may go without receiving
// a byte before it fails.
long HttpStallTimeoutSeconds();
// VISTREL_PROMPT_DOWNLOAD_TIME_LIMIT: seconds a barge-in prompt's download may
// take as a whole, however steadily the server sends.
long PromptDownloadTimeLimitSeconds();
// VISTREL_CAMERA: "auto" (the V4L2 device /dev/video0 when it opens, else a
// moving test pattern), "synthetic" (the test pattern), or a device path.
std::string CameraSource();
// VISTREL_SYNTHETIC_CAMERA_NOISE: "1" puts camera-like noise on the test
// pattern, so that the encoder works on it as on a camera's pictures.
bool SyntheticCameraNoise();

// The data folder layout below either root.
inline constexpr const char* kDataFolderLayout = "/AppData/Local/Dalvenor/Vistrel";

}  // namespace settings
