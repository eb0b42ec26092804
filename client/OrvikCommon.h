#pragma once
// The client controller: owns the engine's components, starts them and runs
// the engine threads. One instance, always as the toolkit front end wxVistrel.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "ClientCoreAgent.h"
#include "JobUnitContext.h"
#include "SessionRecord.h"

class AudioInOutStreamManager;
class MACVideoSourceManager;
class VideoCodecHolder;

class OrvikCommon {
 public:
  static constexpr const char* kCoreVersion = "Vistrel 2.8.2.1 Tindle";
  static constexpr unsigned short kFirstReceiverPort = 61115;
  static constexpr unsigned short kFirstBridgePort = 63115;
  static constexpr size_t kEncoderOutputBytes = 405504;
  static constexpr size_t kFrameBufferBytes = 1280 * 720 * 4;

  OrvikCommon();
  virtual ~OrvikCommon();
  OrvikCommon(const OrvikCommon&) = delete;
  OrvikCommon& operator=(const OrvikCommon&) = delete;

  // Starts the engine; returns only when everything runs. Fatal failures end
  // the process with status -1.
  virtual void Start(const std::string& version);
  virtual void ThreadClientManagerTask();
  virtual int ClientManagerStep();
  virtual void OpenLogFile();
  virtual void Shutdown();
  virtual void ShowErrorMessage(const std::string& text);
  virtual void ShowMainWindow() {}
  virtual bool AllocComponents();
  virtual void FreeComponents();
  virtual void StartBrowserBridge();
  virtual void StopBrowserBridge();
  // The browser bridge's request callback (bridge worker threads).
  static int OnBridgeRequest(void* owner, const std::string& path, const std::string& message);
  // COMMAND_VERIFY_LOGIN: replies whether the given user name is the one
  // logged in (manager thread).
  void ReplyToVerifyLogin(job_unit_context& job);

  // The main window's close request: the next manager pass shuts down.
  void RequestClose() { session_->state = -1; }

  // Splits the login text at every "|" into the session record's field list;
  // true when there are at least 16 fields.
  bool SplitLoginData(const std::string& text);

  static int OnAgentMessage(int unused, job_unit_context* job, void* controller);

  SessionRecord* Session() const { return session_.get(); }
  ClientCoreAgent* Agent() const { return agent_.get(); }
  const std::string& MainLogPath() const { return mainLogPath_; }
  const std::string& DataFolder() const { return dataFolder_; }
  bool EmbedMode() const { return embed_; }

 protected:
  void SetResourcePaths();
  void StartEngineThreads();
  void VideoReceiverLoop();
  void CameraLoop();

  bool embed_ = false;
  std::atomic<bool> stopping_{false};

 private:
  static void* ManagerThreadEntry(void* controller);
  static void* VideoReceiverThreadEntry(void* controller);
  static void* CameraThreadEntry(void* controller);

  std::unique_ptr<SessionRecord> session_;
  std::set<int> freeScreenNumbers_;
  std::unique_ptr<uint8_t[]> encoderOutput_;
  std::unique_ptr<ImageUnit> newestFrame_;
  std::unique_ptr<VideoCodecHolder> codecHolder_;
  pthread_mutex_t mutexVideoBufferToDeliverToEncoder_;
  pthread_mutex_t OutgoingVideoMutex_;
  pthread_mutex_t VideoMutexToken_;
  pthread_mutex_t CameraManagerMutex_;
  pthread_mutex_t GuiMutex_;
  pthread_mutex_t remotevideoGuiMutex_;
  pthread_mutex_t localvideoGuiMutex_;
  bool mutexesCreated_ = false;
  std::unique_ptr<MACVideoSourceManager> cameraSource_;
  std::unique_ptr<AudioInOutStreamManager> audio_;
  std::unique_ptr<ClientCoreAgent> agent_;
  std::string mainLogPath_;
  std::string dataFolder_;
  int logIndex_ = 0;
  std::string ringFilePath_;
  time_t engineStartTime_ = 0;
};
