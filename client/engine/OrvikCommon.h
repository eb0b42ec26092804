#pragma once
// The client controller: owns the engine's components, starts them and runs
// the engine threads. One instance, always as the toolkit front end wxVistrel.
//
// Threads: the manager thread runs the control queue, the logoff and the
// shutdown; the main thread runs the window commands; other threads post
// window commands and frames through the lists below, each with its own lock.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/ClientCoreAgent.h"
#include "agent/LoginContext.h"
#include "client/engine/BargeinTurns.h"
#include "client/engine/BusyAnswerLimit.h"
#include "client/bridge/BrowserBridgeIntake.h"
#include "client/engine/Clock.h"
#include "client/engine/CallEndCause.h"
#include "client/engine/ControlQueue.h"
#include "client/engine/EncoderQueue.h"
#include "client/engine/EncoderTimeStamps.h"
#include "client/engine/FrameList.h"
#include "client/engine/GuiJobList.h"
#include "client/engine/HiddenScreens.h"
#include "client/engine/JumboTextMap.h"
#include "client/engine/KeyFrameSchedule.h"
#include "client/engine/CameraUse.h"
#include "client/engine/LocalPreview.h"
#include "client/engine/MediaQueue.h"
#include "client/engine/ReceiverTable.h"
#include "client/engine/SessionRecord.h"
#include "client/engine/VideoReorderBuffer.h"
#include "client/engine/WakingJobList.h"
#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "common/base/PassSchedule.h"
#include "common/base/WakeSignal.h"
#include "media/video/CameraFrame.h"
#include "media/video/I420Picture.h"

class AudioInOutStreamManager;
class XmlDataParser;
class MACVideoSourceManager;
class VideoCodecHolder;
class NetworkContact;
class NetworkSession;
struct BargeinTask;
struct CameraFrameInfo;

// Window command codes of the GUI job list.
enum GuiCommand : uint8_t {
  kGuiMinimise = 6,
  kGuiRestore = 9,
  kGuiErrorBox = 12,
  kGuiWarningBox = 13,
  kGuiQuestion = 14,
  kGuiPlaySound = 15,
  kGuiRemotePartyReplyFailed = 16,
  kGuiRemotePartyNotConnected = 17,
};

class OrvikCommon {
 public:
  static constexpr const char* kCoreVersion = "Vistrel 2.8.2.1 Tindle";
  static constexpr unsigned short kFirstReceiverPort = 61115;
  static constexpr unsigned short kFirstBridgePort = 63115;
  static constexpr size_t kEncoderOutputBytes = 405504;
  static constexpr size_t kFrameBufferBytes = 1280 * 720 * 4;
  static constexpr int kErrorMessageTimeoutMs = 30000;
  static constexpr int kUIMessageTimeoutMs = 20000;
  static constexpr int kShutdownLogoffMs = 1200;
  static constexpr int kMaximumRings = 10;
  static constexpr std::chrono::seconds kRingPeriod{3};
  static constexpr const char* kBargeinOtherPartyText = "Admin Barge In is in progress. The call will resume soon.";
  static constexpr const char* kDownloadedPromptName = "download_prompt.wav";
  static constexpr uint32_t kFallbackPromptSeconds = 15;
  static constexpr std::chrono::milliseconds kPromptCheckPeriod{300};
  static constexpr std::chrono::milliseconds kSilenceCheckPeriod{50};
  static constexpr std::chrono::seconds kBargeinReleaseDelay{2};
  static constexpr std::chrono::seconds kBargeinEndedModeTime{12};

  OrvikCommon();
  virtual ~OrvikCommon();
  OrvikCommon(const OrvikCommon&) = delete;
  OrvikCommon& operator=(const OrvikCommon&) = delete;

  // Engine start; returns only when everything runs. Fatal failures end the
  // process with status -1.
  virtual void Start(const std::string& version);
  virtual bool AllocComponents();
  virtual void FreeComponents();
  virtual void OpenLogFile();
  virtual void StartBrowserBridge();
  virtual void StopBrowserBridge();
  // The browser bridge's request callback (bridge worker threads).
  static int OnBridgeRequest(void* owner, const std::string& path, const std::string& message);
  // How waiting bridge requests wait for the engine's reply; tests put in a
  // pause of their clock.
  void SetBridgeReplyPoll(BridgeReplyPoll poll) { bridgeReplyPoll_ = std::move(poll); }
  const BridgeReplyPoll& BridgeReplyWait() const { return bridgeReplyPoll_; }
  // COMMAND_VERIFY_LOGIN: replies whether the given user name is the one
  // logged in (manager thread).
  void ReplyToVerifyLogin(job_unit_context& job);
  // Answers a request with `code` and the text `data` (up to its NUL, at most
  // `length` bytes), once, under the session record's counters.
  void SendReplyTo(const job_unit_context& request, uint8_t code, const uint8_t* data, uint32_t length);

  // Files an administrator's jumbo monitoring text for the session, after
  // dropping the texts more than `maximumAgeSeconds` old (controller clock).
  void StoreJumboMonitoringText(uint32_t sessionId, uint32_t senderId, const std::string& text,
                                time_t maximumAgeSeconds);
  const JumboTextMap& JumboTexts() const { return jumboTexts_; }

  // The manager thread's loop and one pass of it.
  virtual void ThreadClientManagerTask();
  virtual int ClientManagerStep();
  // How long the manager may sleep after a pass unless work wakes it: until
  // the earliest periodic rule of the agent or the controller falls due.
  // Empty when none names a deadline.
  std::optional<std::chrono::milliseconds> NextPassWait();
  // The agent's application callback: control messages go to the control
  // queue, media packets to the media intake. Takes over the job's buffer.
  static int OnAgentMessage(int unused, job_unit_context* job, void* controller);
  bool QueueAgentMessage(job_unit_context& job);
  void ProcessControlMessage(job_unit_context& job);

  // Logoff and shutdown (manager thread).
  virtual void Logoff(int milliseconds);
  virtual void Shutdown();
  void ClearLoginData();
  // The main window's close request: the next manager pass shuts down (any
  // thread).
  void RequestClose() {
    session_->state = -1;
    managerWake_.Notify();
  }

  // Window commands, posted from any thread.
  std::shared_ptr<GuiAnswer> QueueGuiJob(uint8_t code, uint32_t sender, const std::string& text, int timeoutMs,
                                         uint8_t flag);
  virtual void PostGuiCommand(uint8_t /*code*/) {}
  // Said by the queueing thread after a window command, or a frame or remote
  // screen event, was queued for the main thread, whose timers sleep while
  // nothing is queued: the toolkit front end wakes the timer that takes it.
  virtual void WindowCommandQueued() {}
  virtual void FramesQueued() {}
  // Returns GuiAnswer::kYes or kNo, or kNone when no answer came in time.
  virtual int PostGuiCommandAndWait(uint8_t code, uint32_t sender, const std::string& text, int timeoutMs,
                                    uint8_t flag);
  virtual void ProcessGuiCommand() {}
  // A warning box, or with `question` the incoming-call question: true for
  // an acknowledgement or Yes within the timeout.
  virtual bool showMessage(const std::string& text, int timeoutMs, uint8_t flag, bool question,
                           const job_unit_context* job);
  virtual void ShowErrorMessage(const std::string& text);
  virtual void ShowMainWindow() {}
  virtual bool PlayRingSound(const std::string& /*path*/) { return false; }
  // Shows `text` from a thread of its own (kinds 0 to 2); the task keeps a copy.
  static void StartUIMessageTask(OrvikCommon* controller, int kind, const std::string& text);
  // Rings (at most 10 times, 3 s apart) while the ringing flag stays set.
  bool StartRingPlayerTask();

  // Splits the login text at every "|" into the session record's field list;
  // true when there are at least 16 fields.
  bool SplitLoginData(const std::string& text);
  void LogSessionParameters();

  // --- Login (manager thread). The page hands the login over as a text of
  // "|" fields (LOGIN_DATA 101, EXTERNAL_LOGIN 111) or as an XML context
  // (LOCALHOST_XML_COMMAND 119); call requests (113) are checked against it.
  void OnLoginData(job_unit_context& job, bool external);
  void OnLoginDocument(job_unit_context& job);
  void OnCallRequest(job_unit_context& job);
  // Fills the session record and the login context from the field list.
  void AssignLoginData();
  void ReadLoginContextXml(XmlDataParser& document);
  // Registers the certificate; logged in on success, the client ends after a
  // message box on failure.
  virtual bool CompleteLogin();
  bool RegisterCertificate(const LoginContext& login, const std::string& hostName, const std::string& servicePath,
                           const std::string& userName, const std::string& tokens, std::string& numericId,
                           std::string& userType);
  void ValidateCallRequestXmlParams(const std::string& text, XmlDataParser& document);
  // Ends a running call with a status report, then logs off.
  virtual void LogoutInSession(bool admin);
  const LoginContext& Login() const { return loginContext_; }

  void SetClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }
  void SetRinging(bool ringing) { ringing_ = ringing; }
  bool IsRinging() const { return ringing_; }
  void SetOnHoldMessage(bool onHold) { onHoldMessage_ = onHold; }
  bool OnHoldMessage() const { return onHoldMessage_; }
  // Barge-in mode: 0 none, 1 a barge-in addressed to this side runs, 2 one
  // for the other side runs, 4 one has just ended. Set by the barge-in
  // player; read by the video paths and the players' reports on their threads.
  void SetBargeinMode(uint16_t mode) { bargeinMode_.store(mode, std::memory_order_relaxed); }
  uint16_t BargeinMode() const { return bargeinMode_.load(std::memory_order_relaxed); }
  size_t RunningBargeinPlayers() const { return bargeinTurns_.Running(); }

  // --- Gains, echo cancellation and the engine's event handlers. The gains
  // are the audio engine's atomics: the sliders set them on the main thread,
  // the dispatch on the manager thread. Everything else runs on the manager
  // thread.
  virtual void SetMicrophoneOn(bool on);
  // The speaker gain for a volume of 0 to 100 percent.
  virtual void SetSpeakerVolume(int percent);
  // Switches the echo canceller for a call with the contact (null: none).
  // Once on, it stays on for every later call of the process.
  virtual void UpdateEchoCancellation(const NetworkContact* contact);
  // SERVER_ERROR from the engine itself: the user and the peers are told,
  // and with the job's abort byte the call ends.
  virtual void OnServerError(job_unit_context& job);
  // A host registration's result. Failures while logged in warn, then log
  // off; while logged out the second one closes the client.
  virtual void OnWebSessionExpired(bool registered);
  // Asks the web service to stop the jumbo monitoring of the job's session
  // when its stored text is longer than 100 characters; true when asked.
  virtual bool StopJumboLiveMonitoring(const job_unit_context& job);
  int HostRegistrationFailures() const { return hostRegistrationFailures_; }

  // --- The call's video path. Outgoing: the camera thread runs the camera
  // commands; each captured frame (capture thread), lent by the camera, goes
  // to the local preview and, in a call, to the encoder queue; the manager
  // pass encodes the newest frame when the audio engine leaves a sync token,
  // and the window timer scales the preview's frame when it shows it.
  // Incoming: the manager thread decrypts media packets into the two media
  // queues; the video receiver thread decodes them with one receiver per
  // sender and posts the pictures and the remote screens' open and close
  // events.
  //
  // Threads: the encoder is opened on the capture thread and encodes on the
  // manager thread, under one lock; the newest frame belongs to the manager
  // thread; the receiver table to the video receiver thread. The camera
  // thread sleeps until a command arrives; the video receiver thread until a
  // media entry arrives, a held video unit is due or the call ends.
  static constexpr std::chrono::seconds kRemoteCloseDelay{1};
  // Kind 1 start (640 x 480), 2 stop, 3 a text command.
  void PostCameraCommand(int kind, const std::string& text);
  virtual void CameraController();
  // Main thread: whether the main window shows the camera's preview; capture
  // pauses while it does not and no call sends video.
  void SetPreviewSeen(bool seen);
  // The camera source's frame callback; `owner` is the controller.
  static int OnCameraFrameCallback(int status, const CameraFrameInfo* info, const uint8_t* pixels, void* owner);
  virtual void OnCameraFrame(const CameraFrameInfo* info, const uint8_t* pixels);
  // A missing frame (one of a size the encoder does not take) clears the
  // newest frame.
  virtual void DeliverFrameToEncoder(SharedCameraFrame frame);
  // `captureMs`: when the camera took the frame (capture clock).
  virtual void EncodeVideoFrame(const uint8_t* pixels, int width, int height, int64_t captureMs);
  virtual void QueueEncodedVideoFrame(const uint8_t* data, int length, bool keyFrame, int width, int height);
  // The bit rate the encoder was last opened with; 0 before.
  int EncoderBitRate();
  // Leaves the frame for the window timer, which shows it at 176 x 144 (256 x
  // 192 embedded); nothing while the main window's preview is not seen.
  virtual void PushLocalVideoFrame(SharedCameraFrame frame);
  // Kind 1: a picture, whose planes the remote list takes over, or, with an
  // empty picture, an open event (`context` the PlayerRecord) or a session
  // information text (`label`); kind 0 a close event; kind 2 a close event
  // for the sender's hang-up, whose window closes as its close box would.
  virtual bool PushRemoteVideoFrame(int kind, uint32_t senderId, I420Picture picture, void* context,
                                    const std::string& label);
  virtual bool DecryptRelayedMediaPacket(job_unit_context& job);
  virtual void SuperviseReceivers();
  virtual void ProcessDirectMediaQueue();
  virtual void ProcessRelayedMediaQueue();
  // Purges the expired monitoring targets (manager thread, every pass).
  void ReviewMonitorTargets();

  SessionRecord* Session() const { return session_.get(); }
  ClientCoreAgent* Agent() const { return agent_.get(); }
  AudioInOutStreamManager* Audio() const { return audio_.get(); }
  std::string MainLogPath() const { return mainLogPath_.Get(); }
  const std::string& DataFolder() const { return dataFolder_; }
  const std::string& RingFilePath() const { return ringFilePath_; }
  const std::string& BargeinPromptPath() const { return bargeinPromptPath_; }
  bool EmbedMode() const { return embed_; }
  GuiJobList& GuiJobs() { return guiJobs_; }
  LocalPreview& LocalFrames() { return localPreview_; }
  HiddenScreens& HiddenRemoteScreens() { return hiddenScreens_; }
  FrameList& RemoteFrames() { return remoteFrames_; }
  MediaQueue& DirectMediaQueue() { return directMediaQueue_; }
  MediaQueue& RelayedMediaQueue() { return relayedMediaQueue_; }

 protected:
  // Hooks and handlers that the call, camera, log-upload and message-dispatch
  // work fill; here they leave everything as it is.
  virtual bool IsAgentRegistered();
  virtual void OnLogoff() {}
  virtual void OnLocalTextMessage(const std::string& /*text*/) {}
  virtual void UpdateCallState(bool on);
  virtual void SendLogFileReport(int unused);
  virtual bool OnIncomingMediaPacket(job_unit_context& job);
  // The partner's media arrived. When it comes back after a silence of a few
  // seconds the path is back, and the next picture sent is a key frame: the
  // partner's picture resumes at once rather than at the intra period.
  void NotePartnerMedia();
  virtual void ApplyUserOptionsCode(uint32_t /*optionsCode*/) {}
  virtual void CleanLocalScreen() {}
  // The audio engine and the camera source that AllocComponents makes.
  virtual std::unique_ptr<AudioInOutStreamManager> MakeAudioEngine();
  virtual std::unique_ptr<MACVideoSourceManager> MakeCameraSource();
  // The two control dispatchers (manager thread). Each sets the job's handled
  // byte when it starts and clears it for the codes it has no entry for.
  void ProcessNetworkControlMessage(job_unit_context& job);
  void ProcessLocalMessage(job_unit_context& job);
  virtual void SendCloseSession(bool suspended);
  // Operations of the call, barge-in, camera, remote-screen and settings work
  // that the dispatchers call; here they leave everything as it is.
  // --- Call control (manager thread; OrvikCommonCall*.cpp). One session at
  // a time: every path into a new session needs IsFreeForCall.
  virtual bool IsFreeForCall();
  // CALL_BUTTON: files the callee and starts fetching its endpoints.
  virtual void OnCallButton(job_unit_context& job);
  // IDENTITY_CONFIRM: the path to the callee works; the request goes out twice
  // and the ring starts. True when it went out.
  virtual bool RequestSession(job_unit_context& job);
  // INCOMMING__INVITE and INCOMMING_MULTI_CONF_REQUEST: busy, or the user (or
  // user type 1 at once) takes or declines the call.
  virtual void OnIncomingCall(job_unit_context& job);
  // The question of an incoming call (blocks the manager thread up to 30 s).
  static bool ConfirmIncomingCall(const std::string& userName, const std::string& fullName,
                                  const std::string& sessionId, void* controller);
  virtual void OnCallAdditionalParticipant(job_unit_context& job);
  // True when a request of ours to the sender for the job's session waits
  // (and keeps it waiting); else a log line.
  bool isValidUserMessage(const job_unit_context& job);
  virtual void OnAcceptSession(job_unit_context& job);
  virtual void OnRejectSession(job_unit_context& job);
  virtual void OnCloseSessionMessage(job_unit_context& job);
  virtual void OnBusySession(job_unit_context& job);
  virtual void OnPeerTextMessage(job_unit_context& job);
  // Finds the sender's session and decrypts the payload in place; false (the
  // message is then dropped) when it cannot.
  virtual bool GetSessionMessageFromContact(job_unit_context& job);
  // The same for a control message read as text: the control pass wrote its
  // NUL over the last byte of the ciphertext, so the text gets it back here.
  bool DecryptSessionText(job_unit_context& job);
  // The call's statistics block, appended without time stamps.
  // `refused` counts the messages from the network that the receive gate
  // refused during the call.
  static void LogSessionStatistics(const SessionRecord& record, uint32_t sessionId, float seconds, uint64_t refused,
                                   const std::string& logPath);
  // Renews the contact's description of the session for the recorders with
  // the time left and the name text (Base64) that the session now has.
  static void UpdateContactSessionInfos(NetworkContact& contact, const NetworkSession& session, uint32_t timeLeft,
                                        const std::string& name);
  // Starts the barge-in that a control text asks for on this side: `local`
  // for the administrator's request (188), false for the peer's notice (151).
  // The player runs on a thread of its own (OrvikCommonBargein.cpp). Always
  // true.
  virtual bool OnReceiveBargeinControlMessage(job_unit_context& job, bool local);
  // The local players' reports (173) and closings (174), from the screens'
  // loopback sockets: copies go to the video path's media queues.
  virtual void ProcessReportCandidate(job_unit_context& job);
  virtual void OnVideoPlayerDeleteRegistration(job_unit_context& job);
  // Optionally sends CLOSE (finished) to the contact, then removes it with
  // its sessions; `name` its user name. The result of the removal (1 when
  // the contact existed).
  int CloseContactSession(uint32_t contactId, uint32_t sessionId, bool send, std::string& name);
  // The regular rotation of a log past its limit, and the rotation of a log
  // that a flood made far larger, which the manager looks for at every pass.
  void CheckLogRotation();
  void CheckLogFlood();
  // The manager pass's media steps: the audio made since the last pass and
  // the encoded frames go out, bundled where both are there (manager thread).
  void SendCallMedia();
  // Sends the first frame of `sendList` with the whole audio batch as one
  // bundle, and empties the batch; nothing when either is empty.
  void SendMediaBatch(std::list<job_unit_context>& sendList, std::list<job_unit_context>& audioBatch);
  // Encodes the newest camera frame into the outgoing video batch.
  virtual void FlushEncoderQueue();
  // Gives the camera's encoder one picture stamped `timeStampMs`; true with
  // the byte count and the key-frame flag when a frame came out (manager
  // thread).
  void ForceKeyFrame();
  virtual bool EncodeStampedPicture(const uint8_t* pixels, int width, int height, int64_t timeStampMs, int* bytes,
                                    bool* keyFrame);

  void SetResourcePaths();
  void StartEngineThreads();
  // Sets the stopping flag and wakes the camera and video receiver threads
  // to see it.
  void SetStopping();
  void VideoReceiverLoop();
  void RingPlayerLoop();
  // The controller's own periodic rules for the manager's next pass.
  void NextDue(PassSchedule& schedule, time_t now);
  const Clock& Time() const { return *clock_; }
  std::shared_ptr<const Clock> SharedTime() const { return clock_; }

  bool embed_ = false;
  std::atomic<bool> stopping_{false};
  // The call's outgoing media, manager thread only; each list owns the data
  // buffers of its jobs.
  std::list<job_unit_context> outgoingAudioBatch_;
  std::list<job_unit_context> outgoingVideoBatch_;
  std::list<job_unit_context> sendList_;

 private:
  static void* ManagerThreadEntry(void* controller);
  static void* VideoReceiverThreadEntry(void* controller);
  static void* CameraThreadEntry(void* controller);
  static void* RingPlayerThreadEntry(void* controller);
  static void* UIMessageThreadEntry(void* task);
  static void* BargeinPlayerThreadEntry(void* task);
  // Starts the next log file when the current one is larger than `bytes`.
  void RotateLogLargerThan(int64_t bytes);
  // The barge-in player's steps (player thread).
  void PlayBargein(const BargeinTask& task);
  void ShowBargeinText(const BargeinTask& task);
  void PlayRecordedBargein(const BargeinTask& task);
  void PlayBargeinPrompt(const BargeinTask& task);
  void SilenceCallForBargein(const BargeinTask& task);
  // Waits in steps of `period` until the barge-in mode is 0, `seconds` have
  // passed since `start`, the engine's barge-in ended or `turn` is superseded.
  void WaitWhileBargeinRuns(BargeinTurns::Turn turn, time_t start, uint32_t seconds,
                            std::chrono::milliseconds period);
  void EndBargeinMode(BargeinTurns::Turn turn);
  // Handlers of the local codes with work of their own (manager thread).
  void ReplyToVerifySession(job_unit_context& job);
  void OnSetSpeakerVolumeRequest(job_unit_context& job);
  void OnStartLiveMonitoringRequest(job_unit_context& job);
  void OnSessionReportResult(job_unit_context& job);
  void OnUserSessionInfosReport(job_unit_context& job);
  void OnBargeInModeActivated(job_unit_context& job);
  void OnRemoteCameraCommandRequest(job_unit_context& job);
  void CountBandwidthTestBytes(uint32_t length);
  // The video path's steps (OrvikCommonVideo*.cpp).
  void RunCameraCommand(const job_unit_context& command);
  // Pauses or resumes capture as the preview's visibility and the call's
  // sending require.
  void FollowCameraUse();
  void ResumeCamera();
  // What a start command's `result` brought.
  CameraUse::Capture CaptureAfterStart(int result) const;
  void OpenEncoderFor(int width, int height);
  void ProcessMediaQueue(MediaQueue& queue, VideoReorderBuffer& order);
  // Until the first held video unit's wait runs out (0 when it has);
  // microseconds::max() while no unit is held.
  std::chrono::microseconds UntilHeldVideoDue() const;
  void CloseReceivers();
  void CloseReceiver(uint32_t senderId);
  void ProcessMediaEntry(const job_unit_context& entry, time_t now);
  void OnReceiverClosedBySender(OrvikReceiver& receiver, const job_unit_context& entry);
  void OpenReceiver(const job_unit_context& entry, time_t now);
  void DecodeAndPost(OrvikReceiver& receiver, const job_unit_context& entry, time_t now);
  static void ShowCameraAlert(const std::string& text, void* controller);
  // Call control's own steps (OrvikCommonCall*.cpp).
  void FileCallee();
  // A text and its NUL to the contact, unencrypted, twice, each copy followed
  // by the 60 ms wait.
  void SendTwiceToContact(uint32_t contactId, uint8_t code, uint32_t sessionId, const std::string& text);
  // A text and its NUL once to where the job came from.
  void SendOnceToSource(const job_unit_context& job, uint8_t code, const uint8_t* data, uint32_t length);
  bool HasLiveSession(uint32_t contactId, uint32_t sessionId);
  // BUSY to where an invitation says it came from: always for one that opens
  // as genuine, within the limits for any other; true when it went.
  bool AnswerBusy(const job_unit_context& job);
  void ShowAudioFailure(const std::string& text);
  void TurnCallOff();
  // The agent found the session expired: when it is the running call's, the
  // partner was silent for the session's idle time and the call is given
  // up. The partner is told best effort, under the session while its key
  // still serves: the give-up notice as a peer text, then CLOSE, once each.
  void GiveUpSilentCall(uint32_t contactId, NetworkSession& session);
  // The partner gave the call up for silence and closed: the call ends now,
  // with no CLOSE back and no hang-up of its window.
  void EndCallGivenUpByPartner(const job_unit_context& close);
  // The network ended the call (`cause` is not a hang-up): the user is told
  // unless the partner's notice already did, and the web service gets
  // err_badnet once.
  void ReportCallLost(CallEndCause::Cause cause);
  void ResetCallCounters();
  // MEDIA_PACKET to every session of every contact, each copy encrypted for
  // its session; the last transport result, 0 when nothing was sent.
  int32_t SendMediaToSessions(uint8_t datatype, uint32_t proposedMessageNumber, const uint8_t* data,
                              uint32_t length);

  std::shared_ptr<const Clock> clock_ = Clock::System();
  // Wakes the manager thread for a pass as soon as work comes: a message in
  // the agent's incoming list, a worker task's result, audio to send, a close
  // request, a change the agent's loop must see. Declared
  // before the components that notify it, so it outlives them.
  WakeSignal managerWake_;
  std::unique_ptr<SessionRecord> session_;
  BusyAnswerLimit busyAnswers_;
  DropBurst unansweredInvitations_;
  LoginContext loginContext_;
  std::unique_ptr<uint8_t[]> encoderOutput_;
  SharedCameraFrame newestFrame_;  // manager thread
  EncoderTimeStamps encoderTimeStamps_;  // manager thread
  KeyFrameSchedule keyFrames_;  // manager thread
  std::unique_ptr<VideoCodecHolder> codecHolder_;
  std::mutex encoderLock_;  // over codecHolder_ and encoderBitRate_
  bool firstCameraFrameSeen_ = false;  // capture thread
  int encoderBitRate_ = 0;
  EncoderQueue encoderQueue_{kFrameBufferBytes};
  WakeSignal cameraWork_;  // camera commands, the camera's use and the stopping flag
  CameraUse cameraUse_;
  bool resumingCamera_ = false;  // camera thread
  WakeSignal videoWork_;   // media entries and the stopping flag
  WakingJobList<job_unit_context> cameraCommands_{cameraWork_};  // kind in message_code, text in message_text
  CallEndCause callEndCause_;
  // The gate's count of refused messages when the call started.
  uint64_t refusedBeforeCall_ = 0;
  ReceiverTable receivers_{[this] { return static_cast<int64_t>(Time().Now()); }};
  // Each media queue's video units in sending order (video receiver thread).
  VideoReorderBuffer directVideoOrder_;
  VideoReorderBuffer relayedVideoOrder_;
  pthread_mutex_t mutexVideoBufferToDeliverToEncoder_;
  pthread_mutex_t OutgoingVideoMutex_;
  pthread_mutex_t VideoMutexToken_;
  pthread_mutex_t CameraManagerMutex_;
  bool mutexesCreated_ = false;
  GuiJobList guiJobs_;
  LocalPreview localPreview_;
  HiddenScreens hiddenScreens_;
  FrameList remoteFrames_{RemotePictureBound()};
  MediaQueue directMediaQueue_{videoWork_, MediaQueueBound()};
  MediaQueue relayedMediaQueue_{videoWork_, MediaQueueBound()};
  ControlQueue controlQueue_;
  JumboTextMap jumboTexts_;
  BridgeReplyPoll bridgeReplyPoll_;
  std::atomic<bool> ringing_{false};
  std::atomic<bool> onHoldMessage_{false};
  std::atomic<uint16_t> bargeinMode_{0};
  BargeinTurns bargeinTurns_{bargeinMode_};
  std::unique_ptr<MACVideoSourceManager> cameraSource_;
  std::unique_ptr<AudioInOutStreamManager> audio_;
  std::unique_ptr<ClientCoreAgent> agent_;
  LogPathHolder mainLogPath_;
  std::string dataFolder_;
  int logIndex_ = 0;
  std::string ringFilePath_;
  std::string bargeinPromptPath_;
  int hostRegistrationFailures_ = 0;
  time_t engineStartTime_ = 0;
};
