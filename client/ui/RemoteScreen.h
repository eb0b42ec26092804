#pragma once
// One remote video stream shown in a window of its own. The screen owns the
// stream's player record, counts down the session's
// remaining time, and talks to the client's own engine through loopback
// datagrams sent from a socket of its own: every third second of arriving
// video it reports its viewing mode (code 173), and each press of "Close"
// announces the end (code 174).
//
// The window is made, kept and destroyed by the screen's owner, which also
// detaches the window's callbacks before the screen goes. Main thread only.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "client/engine/Clock.h"
#include "media/video/PlayerRecord.h"
#include "media/video/SessionInfoText.h"

class NetDatagramModule;
class wxCamBox;

// Options codes above 40 and above 20 carry a flag in their tens; the rest of
// the code is what counts. Negative codes pass unchanged.
int32_t NormalizeOptionsCode(int32_t code);

class RemoteScreen {
 public:
  static constexpr const char* kModeStandard = "MODE_STANDARD";
  static constexpr const char* kModeMonitoring = "MODE_MONITORING";
  static constexpr const char* kModeJumboMonitoring = "MODE_JUMBOMONITORING";
  static constexpr uint8_t kReportCandidate = 173;
  static constexpr uint8_t kDeleteRegistration = 174;
  static constexpr uint32_t kFirstCounter = 11;

  explicit RemoteScreen(std::shared_ptr<const Clock> clock = Clock::System());
  virtual ~RemoteScreen();
  RemoteScreen(const RemoteScreen&) = delete;
  RemoteScreen& operator=(const RemoteScreen&) = delete;

  // Stores the stream's values, opens the screen and derives the mode text.
  // `number` and `text` (the record's screen number and label) are not used.
  void Setup(const std::string& logPath, uint32_t receiverId, uint32_t remoteUserId, uint32_t sessionSsrc,
             uint32_t destinationPort, int32_t number, const std::string& text, int32_t localOptionsCode,
             int32_t remoteOptionsCode);
  // The socket on 127.0.0.1 and its sender; true when the socket was bound. Without it commands are silently not sent.
  virtual bool Open(const std::string& logPath);
  // Releases the sender and its socket; safe to repeat.
  void Close();

  // True when a new wall-clock second has begun since the last tick; then
  // the keep-alive and the countdown move on.
  bool OnTick();
  // Every third call reports the mode (173); true on the call that sends.
  bool SendKeepAlive();
  // Sends `code` with the mode text: the bytes sent, 0 when nothing could go.
  int64_t SendModeCommand(uint8_t code);
  // The "Close" button's and the close box's callback: `screen` is the
  // screen; sends 174.
  static void OnCloseButton(void* screen, int32_t value);
  // Formats the remaining time, then counts it down by one second.
  void UpdateCountdown();
  // Reads the remaining time from a session information text; false for an
  // empty text.
  bool SetSessionInfo(const std::string& text);

  // The size at which a w x h frame is shown in a window whose panel is
  // `clientHeight` high; `enlarge` when the window is maximised. 0 x 0 when
  // nothing fits.
  static void ChooseWindowSize(bool enlarge, uint16_t clientHeight, int frameWidth, int frameHeight,
                               uint16_t& width, uint16_t& height);

  uint32_t RemoteUserId() const { return remoteUserId_; }
  const std::string& ModeText() const { return modeText_; }
  const std::string& CountdownText() const { return countdownText_; }
  int32_t Countdown() const { return countdown_; }
  bool MaximizeFlag() const { return maximize_; }
  int32_t LocalOptionsCode() const { return localOptionsCode_; }
  int32_t RemoteOptionsCode() const { return remoteOptionsCode_; }
  bool CanSend() const { return sender_ != nullptr; }
  wxCamBox* Window() const { return window_; }
  void SetWindow(wxCamBox* window) { window_ = window; }
  void KeepPlayerRecord(std::unique_ptr<PlayerRecord> record) { playerRecord_ = std::move(record); }
  const PlayerRecord* Record() const { return playerRecord_.get(); }

 private:
  int64_t SendCommand(uint8_t code, uint8_t datatype, uint32_t senderId, uint32_t receiverId, uint32_t session,
                      const uint8_t* payload, int64_t length, const std::string& host, uint32_t port,
                      uint32_t& sequence, uint32_t& group);

  std::shared_ptr<const Clock> clock_;
  std::string logPath_;
  std::unique_ptr<NetDatagramModule> sender_;  // owns the socket once made
  int socket_ = 0;
  uint32_t receiverId_ = 0;
  uint32_t remoteUserId_ = 0;
  uint32_t sessionSsrc_ = 0;
  uint32_t destinationPort_ = 0;
  uint32_t sequence_ = kFirstCounter;
  uint32_t group_ = kFirstCounter;
  int32_t localOptionsCode_ = 0;
  int32_t remoteOptionsCode_ = 0;
  bool maximize_ = false;
  int32_t countdown_ = -1;
  bool countdownExpired_ = false;
  std::string countdownText_;
  wxCamBox* window_ = nullptr;  // made and destroyed by the owner
  std::string modeText_;
  time_t lastTick_ = 0;
  uint32_t keepAliveCount_ = 0;
  std::unique_ptr<PlayerRecord> playerRecord_;
  std::string sessionLabel_;
  SessionInfoTable sessionInformation_;
  ParticipantTable participants_;
};
