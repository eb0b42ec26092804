#include "client/ui/RemoteScreen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "common/base/Log.h"
#include "common/base/TextHelpers.h"
#include "common/net/NetDatagramModule.h"
#include "common/net/SocketHelpers.h"
#include "media/video/WindowFit.h"

namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr uint8_t kSignallingDatatype = 2;
constexpr int kKeepAliveTicks = 3;
constexpr int32_t kMaximizeFromCode = 7;
constexpr int32_t kMonitoringCode = -1;
constexpr int32_t kJumboMonitoringCode = -2;
constexpr int kMaximumShownHours = 99;
constexpr int kLargestFrameWidth = 1280;
constexpr int kLargestFrameHeight = 960;

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Fits to `height` by the rule of the frame's shape: 4:3 for 640 wide frames,
// 11:9 for the rest.
void FitToHeight(int frameWidth, int height, uint16_t& width, uint16_t& fittedHeight) {
  int w = 0;
  if (frameWidth == 640)
    FitSizeTo4x3(height, w);
  else
    FitSizeTo11x9(height, w);
  width = static_cast<uint16_t>(w);
  fittedHeight = static_cast<uint16_t>(height);
}

}  // namespace

int32_t NormalizeOptionsCode(int32_t code) {
  if (code > 40) return code - 40;
  if (code > 20) return code - 20;
  return code;
}

RemoteScreen::RemoteScreen(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

RemoteScreen::~RemoteScreen() { Close(); }

void RemoteScreen::Setup(const std::string& logPath, uint32_t receiverId, uint32_t remoteUserId,
                         uint32_t sessionSsrc, uint32_t destinationPort, int32_t /*number*/,
                         const std::string& /*text*/, int32_t localOptionsCode, int32_t remoteOptionsCode) {
  logPath_ = logPath;
  Open(logPath);
  sessionSsrc_ = sessionSsrc;
  destinationPort_ = destinationPort;
  receiverId_ = receiverId;
  remoteUserId_ = remoteUserId;
  localOptionsCode_ = NormalizeOptionsCode(localOptionsCode);
  remoteOptionsCode_ = NormalizeOptionsCode(remoteOptionsCode);
  maximize_ = localOptionsCode_ >= kMaximizeFromCode;
  if (localOptionsCode_ == kMonitoringCode || remoteOptionsCode_ == kMonitoringCode)
    modeText_ = kModeMonitoring;
  else if (localOptionsCode_ == kJumboMonitoringCode || remoteOptionsCode_ == kJumboMonitoringCode)
    modeText_ = kModeJumboMonitoring;
  else
    modeText_ = kModeStandard;
  LogToFile("a+", logPath_,
            "\n ---ThreadRemotePlayerReceiver---local_usr_options_code=%u ---  user_Remote_ID=%u  --- "
            "remote_usr_options_code =%u  SenderPort=%u  Session_SSRC=%u \n",
            static_cast<unsigned>(localOptionsCode_), remoteUserId_, static_cast<unsigned>(remoteOptionsCode_),
            destinationPort_, sessionSsrc_);
}

bool RemoteScreen::Open(const std::string& logPath) {
  const int socket = CreateUDPsocket(logPath.c_str());
  if (socket < 0) return false;
  if (SocketBind(socket, kLoopbackAddress, logPath.c_str()) < 0) {
    CloseSocket(socket);
    return false;
  }
  socket_ = socket;
  // The module takes the socket over: closing the sender closes it.
  sender_.reset(new (std::nothrow) NetDatagramModule(logPath, socket));
  if (!sender_) {
    CloseSocket(socket_);
    socket_ = 0;
    return false;
  }
  lastTick_ = clock_->Now();
  return true;
}

void RemoteScreen::Close() {
  if (sender_)
    sender_.reset();
  else if (socket_ > 0)
    CloseSocket(socket_);
  socket_ = 0;
}

bool RemoteScreen::OnTick() {
  const time_t now = clock_->Now();
  if (now - lastTick_ <= 0) return false;
  lastTick_ = now;
  SendKeepAlive();
  UpdateCountdown();
  return true;
}

bool RemoteScreen::SendKeepAlive() {
  if (++keepAliveCount_ < kKeepAliveTicks) return false;
  keepAliveCount_ = 0;
  SendModeCommand(kReportCandidate);
  return true;
}

int64_t RemoteScreen::SendModeCommand(uint8_t code) {
  return SendCommand(code, kSignallingDatatype, remoteUserId_, receiverId_, sessionSsrc_,
                     reinterpret_cast<const uint8_t*>(modeText_.c_str()), static_cast<int64_t>(modeText_.size()) + 1,
                     kLoopbackAddress, destinationPort_, sequence_, group_);
}

void RemoteScreen::OnCloseButton(void* screen, int32_t /*value*/) {
  if (screen != nullptr) static_cast<RemoteScreen*>(screen)->SendModeCommand(kDeleteRegistration);
}

int64_t RemoteScreen::SendCommand(uint8_t code, uint8_t datatype, uint32_t senderId, uint32_t receiverId,
                                  uint32_t session, const uint8_t* payload, int64_t length, const std::string& host,
                                  uint32_t port, uint32_t& sequence, uint32_t& group) {
  if (!sender_ || port == 0 || port > 65535 || host.size() <= 6) return 0;
  return sender_->SendData(payload, length, code, datatype, senderId, receiverId, session, host,
                           static_cast<uint16_t>(port), sequence, group, false);
}

void RemoteScreen::UpdateCountdown() {
  if (countdown_ <= 0) {
    if (countdownExpired_) countdownText_ = "00:00";
    return;
  }
  const int hours = std::min(countdown_ / 3600, kMaximumShownHours);
  const int rest = countdown_ % 3600;
  countdownText_ = TwoDigits(hours) + ":" + TwoDigits(rest / 60) + ":" + TwoDigits(rest % 60);
  if (countdown_-- == 1) countdownExpired_ = true;
}

bool RemoteScreen::SetSessionInfo(const std::string& text) {
  if (text.empty()) return false;
  std::string remainingTime;
  ParseSessionInfoText(text, remainingTime, sessionInformation_, participants_);
  // The remaining time is the text's leading field; a larger number than
  // the countdown holds counts as the largest it holds.
  countdown_ = static_cast<int32_t>(std::min<uint32_t>(LeadingDecimal(remainingTime), INT32_MAX));
  return true;
}

void RemoteScreen::ChooseWindowSize(bool enlarge, uint16_t clientHeight, int frameWidth, int frameHeight,
                                    uint16_t& width, uint16_t& height) {
  width = 0;
  height = 0;
  if (frameWidth <= 0 || frameHeight <= 0) return;
  const int client = clientHeight;
  int h = 0;
  int w = 0;
  switch (frameWidth) {
    case 128:
      h = enlarge ? 240 : 160;
      FitSizeTo4x3(h, w);
      break;
    case 176:
      h = enlarge ? 300 : 260;
      FitSizeTo11x9(h, w);
      break;
    case 320:
      if (!enlarge) {
        w = 320;
        h = 240;
        break;
      }
      h = std::min(client, 690) - 170;
      FitSizeTo4x3(h, w);
      break;
    case 352:
      if (!enlarge) {
        w = 352;
        h = 288;
        break;
      }
      h = std::min(client, 730) - 170;
      FitSizeTo11x9(h, w);
      break;
    default:
      if (enlarge) {
        FitToHeight(frameWidth, std::min(client, 680) - 100, width, height);
        return;
      }
      if (std::min(frameHeight, kLargestFrameHeight) > client) {
        FitToHeight(frameWidth, client, width, height);
        return;
      }
      w = std::min(frameWidth, kLargestFrameWidth);
      h = std::min(frameHeight, kLargestFrameHeight);
      break;
  }
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
}
