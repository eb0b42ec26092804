#include "client/bridge/BrowserBridgeIntake.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Settings.h"
#include "common/web/BrowserBridge.h"

// The controller's side of the browser bridge: the bridge hands each request
// to the intake with this controller's agent and log.

namespace {

int ProcessWebBridgeMessage(OrvikCommon* controller, const std::string& path, const std::string& message) {
  return ProcessBridgeRequest(*controller->Agent(), controller->MainLogPath(), path, message,
                              controller->BridgeReplyWait());
}

}  // namespace

int OrvikCommon::OnBridgeRequest(void* owner, const std::string& path, const std::string& message) {
  if (owner == nullptr) return -1;
  return ProcessWebBridgeMessage(static_cast<OrvikCommon*>(owner), path, message);
}

void OrvikCommon::StartBrowserBridge() {
  CBrowserBridge* bridge = CBrowserBridge::GetInstance();
  if (bridge == nullptr) return;
  bridge->CreateBrowserBridge(mainLogPath_.c_str(), &OrvikCommon::OnBridgeRequest, this, kFirstBridgePort, "16",
                              settings::ClientAllowedOrigins());
}

void OrvikCommon::StopBrowserBridge() { CBrowserBridge::GetInstance()->Stop(); }
