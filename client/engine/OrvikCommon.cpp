#include "client/engine/OrvikCommon.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "client/engine/DataFolder.h"
#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/SplitString.h"
#include "common/base/ThreadName.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/video/MACVideoSourceManager.h"
#include "media/video/VideoCodecHolder.h"

OrvikCommon::OrvikCommon() = default;

OrvikCommon::~OrvikCommon() {
  FreeComponents();
  if (mutexesCreated_) {
    for (pthread_mutex_t* mutex :
         {&VideoMutexToken_, &OutgoingVideoMutex_, &mutexVideoBufferToDeliverToEncoder_, &CameraManagerMutex_})
      DestroyMutex(mutex);
  }
}

void OrvikCommon::SetResourcePaths() {
  dataFolder_ = GetDataFolder() + "/";
  ringFilePath_ = dataFolder_ + "MacVistrel.app/Contents/Resources/ring.wav";
  // Beside the ring tone, never in the working directory.
  bargeinPromptPath_ = dataFolder_ + "MacVistrel.app/Contents/Resources/bargein_prompt1.wav";
}

bool OrvikCommon::AllocComponents() {
  SetResourcePaths();
  OpenLogFile();
  session_.reset(new (std::nothrow) SessionRecord());
  audio_ = MakeAudioEngine();
  encoderOutput_.reset(new (std::nothrow) uint8_t[kEncoderOutputBytes]);
  codecHolder_.reset(new (std::nothrow) VideoCodecHolder());
  agent_.reset(new (std::nothrow) ClientCoreAgent(&OrvikCommon::OnAgentMessage, this, mainLogPath_));
  cameraSource_ = MakeCameraSource();

  const bool allocated = session_ && audio_ && encoderOutput_ && codecHolder_ && agent_;
  if (!allocated) {
    ShowErrorMessage("OrvikCommon::AllocComponents Failed !!!!.");
    EndProcess(-1);
  }
  agent_->SetArrivalHook([this] { managerWake_.Notify(); });
  agent_->SetSessionExpiryHandler(
      [this](uint32_t contactId, NetworkSession& session) { GiveUpSilentCall(contactId, session); });
  audio_->SetPacketsReadyHook([this] { managerWake_.Notify(); });
  // The window-command and frame lists carry locks of their own.
  CreateRecursiveMutex(&VideoMutexToken_, "Create VideoMutexToken");
  CreateRecursiveMutex(&OutgoingVideoMutex_, "Create OutgoingVideoMutex");
  CreateRecursiveMutex(&mutexVideoBufferToDeliverToEncoder_, "Create mutexVideoBufferToDeliverToEncoder");
  CreateRecursiveMutex(&CameraManagerMutex_, "Create CameraManagerMutex");
  mutexesCreated_ = true;
  return true;
}

void OrvikCommon::FreeComponents() {
  // The barge-in players use the audio engine and the agent.
  bargeinTurns_.StopAndWait();
  for (auto* media : {&outgoingAudioBatch_, &outgoingVideoBatch_, &sendList_}) {
    for (job_unit_context& job : *media) std::free(job.data_buffer);
    media->clear();
  }
  cameraSource_.reset();
  audio_.reset();
  codecHolder_.reset();
  encoderOutput_.reset();
  newestFrame_.reset();
}

void OrvikCommon::Start(const std::string& version) {
  AllocComponents();
  agent_->Initialize(version, 0);
  session_->ResetForStart(Time().Now());
  audio_->InitAlloc(mainLogPath_);
  engineStartTime_ = Time().Now();
  UpdateCallState(false);
  LogToFile("a+", mainLogPath_, "Client [%s] Core[%s]...Initializing.... ", agent_->AgentName().c_str(), kCoreVersion);
  agent_->StartUDPRemoteReceiver(kFirstReceiverPort);
  while (!agent_->IsLocalReceiverReady()) usleep(30000);
  StartEngineThreads();
  StartBrowserBridge();
  LogToFile("a+", dataFolder_ + "startup.log", "Started");
  LogToFile("a+", mainLogPath_, "  Client.....RCV is ready ...InBrowserRenderer::Status = %s ",
            embed_ ? "ACTIVATED" : "DISABLED");
}

void OrvikCommon::StartEngineThreads() {
  pthread_t thread;
  if (!StartDetachedThread(&thread, "OrvikCommon::ThreadClientManagerTask", ManagerThreadEntry, this)) {
    ReportSystemError("OrvikCommon::ThreadClientManagerTask", "", "", MainLogPath().c_str());
    LogToFile("a+", mainLogPath_, "  ThreadClientManagerTask Start failed .Application will exit...  ");
    EndProcess(-1);
  }
  if (!StartDetachedThread(&thread, "Start.ThreadVideoReceiver", VideoReceiverThreadEntry, this)) {
    LogToFile("a+", mainLogPath_, "  Start.ThreadVideoReceiver failed .Application will exit...  ");
    EndProcess(-1);
  }
  if (!StartDetachedThread(&thread, "Start.ThreadCameraStarterTask", CameraThreadEntry, this)) {
    LogToFile("a+", mainLogPath_, "  Start.ThreadCameraStarterTask failed .Application will exit...  ");
    EndProcess(-1);
  }
}

bool OrvikCommon::SplitLoginData(const std::string& text) {
  std::string remaining = text;
  session_->loginFields.clear();
  SplitString(remaining, session_->loginFields, "|");
  return session_->loginFields.size() >= 16;
}

std::unique_ptr<AudioInOutStreamManager> OrvikCommon::MakeAudioEngine() {
  return std::unique_ptr<AudioInOutStreamManager>(new (std::nothrow) AudioInOutStreamManager());
}

std::unique_ptr<MACVideoSourceManager> OrvikCommon::MakeCameraSource() {
  return std::unique_ptr<MACVideoSourceManager>(new (std::nothrow) MACVideoSourceManager());
}

void* OrvikCommon::ManagerThreadEntry(void* controller) {
  NameThisThread("manager");
  static_cast<OrvikCommon*>(controller)->ThreadClientManagerTask();
  return nullptr;
}

void* OrvikCommon::VideoReceiverThreadEntry(void* controller) {
  NameThisThread("vrecv");
  static_cast<OrvikCommon*>(controller)->VideoReceiverLoop();
  return nullptr;
}

void* OrvikCommon::CameraThreadEntry(void* controller) {
  NameThisThread("camera");
  static_cast<OrvikCommon*>(controller)->CameraController();
  return nullptr;
}
