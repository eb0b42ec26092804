// The agent's creation, receivers, message intake and identity.

#include "agent/CoreAgent.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "agent/bundles/BundleTail.h"
#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/SteadyMilliseconds.h"
#include "common/base/SystemInfo.h"
#include "common/crypto/Cryptographer.h"
#include "common/crypto/RSAModule.h"

CoreAgent::CoreAgent(AgentApplicationCallback callback, void* context, const std::string& logPath)
    : callback_(callback),
      context_(context),
      builder_(logPath),
      verifications_(SteadyMilliseconds),
      logPath_(logPath),
      incoming_(logPath_) {
  // Internal posts reach the incoming list even before Create.
  builder_.Init(&CoreAgent::PushTask, this, logPath_, 0);
  CreateRecursiveMutex(&hostListMutex_, " CoreAgent::Create HostListMutex ");
  verifications_.SetKnownSources([this](const std::string& ip) { return knownSenders_.IsKnownAddress(ip); });
}

CoreAgent::~CoreAgent() {
  // All three leave their waits together rather than one after the other.
  for (NetDatagramModule* transport : {transportA_.get(), transportB_.get(), transportC_.get()})
    if (transport != nullptr) transport->StopReceiver();
  transportB_.reset();
  transportA_.reset();
  transportC_.reset();
  ClearIndexables(cloudUsers_);
  DestroyMutex(&hostListMutex_);
}

bool CoreAgent::Create(const std::string& name, bool fullSetUp, int32_t value) {
  agentName_ = name;
  Cryptographer::Init();
  builder_.Init(&CoreAgent::PushTask, this, logPath_, value);
  if (!fullSetUp) return true;
  creationTime_ = time(nullptr);
  LogSystemInfo();
  transportA_.reset(new (std::nothrow) NetDatagramModule(logPath_));
  transportB_.reset(new (std::nothrow) NetDatagramModule(logPath_));
  transportC_.reset(new (std::nothrow) NetDatagramModule(logPath_));
  if (!transportA_) {
    LogToFile("a+", logPath_, "   NOT ENOUGH MEMORY FOR TASK MANAGER OBJECTS    ");
    EndProcess(-1);
  }
  return true;
}

int CoreAgent::StartReceiver(std::unique_ptr<NetDatagramModule>& transport, uint16_t port) {
  if (!transport) return -1;
  transport->SetBoundSourceTest(
      [this](const DatagramSource& source) { return knownSenders_.IsKnownEndpoint(source); });
  transport->SetTailTest(IsMediaBundleMessage);
  return port != 0 ? transport->StartUDPReceiver(port, &CoreAgent::PushTask, this, LogPath().c_str())
                   : transport->StartRandomPortReceiver(&CoreAgent::PushTask, this);
}

void CoreAgent::StartLoopBackUDPReceiver(uint16_t port) {
  portA_ = StartReceiver(transportA_, port);
  if (portA_ <= 0) {
    if (port != 0)
      LogToFile("a+", logPath_, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver[1] Failed ret= %d ", portA_);
    else
      LogToFile("a+", logPath_, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver [1] Failed random port ");
    EndProcess(-1);
  }
  portB_ = StartReceiver(transportB_, port != 0 ? static_cast<uint16_t>(port - 1) : 0);
  if (portB_ <= 0) {
    if (port != 0)
      LogToFile("a+", logPath_, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver [2] Failed ret= %d ", portB_);
    else
      LogToFile("a+", logPath_, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver [2] Failed random port ");
    EndProcess(-1);
  }
}

void CoreAgent::StartUDPRemoteReceiver(uint16_t port) {
  StartLoopBackUDPReceiver(port);
  portC_ = StartReceiver(transportC_, 0);
  if (portC_ <= 0) {
    LogToFile("a+", logPath_, "  ERROR:....%s::%s  ", "CoreAgent::StartUDPRemoteReceiver ", "Fail");
    EndProcess(-1);
  }
}

bool CoreAgent::IsLocalReceiverReady() const { return transportA_ && transportA_->SocketReady(); }

bool CoreAgent::StopReceivers() {
  if (stopFlag_.exchange(true)) return false;
  for (NetDatagramModule* transport : {transportA_.get(), transportB_.get(), transportC_.get()})
    if (transport != nullptr) transport->StopReceiver();
  for (NetDatagramModule* transport : {transportA_.get(), transportB_.get(), transportC_.get()})
    if (transport != nullptr) transport->Close();
  return true;
}

int CoreAgent::PushTask(int /*unused*/, job_unit_context* job, void* agent) {
  job->created = time(nullptr);
  static_cast<CoreAgent*>(agent)->incoming_.Push(*job);
  return 0;
}

void CoreAgent::PostInternalMessage(uint8_t code, uint32_t senderId, uint32_t sessionId, const std::string& payload,
                                    const std::string& messageText, const std::string& userName,
                                    uint8_t repeatMarker, uint8_t abort, uint8_t datatype) {
  job_unit_context job;
  job.message_code = code;
  job.datatype = datatype;
  job.Sender_ID = senderId;
  job.Receiver_ID = GetMyNumericID();
  job.session_ssrc = sessionId;
  job.message_text = messageText;
  job.uname = userName;
  job.is_repeat = repeatMarker;
  job.abort = abort != 0;
  job.created = time(nullptr);
  job.data_buffer = static_cast<uint8_t*>(std::calloc(payload.size() + 2, 1));
  if (job.data_buffer == nullptr) return;
  std::memcpy(job.data_buffer, payload.data(), payload.size());
  job.length = static_cast<uint32_t>(payload.size() + 1);
  builder_.PostToAgent(job);
}

void CoreAgent::SetMyID(uint32_t numericId) {
  registered_ = true;
  myNumericId_ = numericId;
  sessionSsrc_ = static_cast<uint32_t>(time(nullptr));
  sequenceCounter_ = kFirstCounterValue;
  groupCounter_ = kFirstCounterValue;
  relayerCheckDue_ = true;
  LogToFile("a+", logPath_, "    Agent:::ID=%u   Agent:::SSRC=%u     ", numericId, sessionSsrc_);
}

void CoreAgent::ResetIdentity() {
  registered_ = false;
  myNumericId_ = 0;
  builder_.ClearLoginIdentity();
  MarkKnownSendersChanged();
  MutexGuard guard(&hostListMutex_, " CoreAgent :: Get HostListMutex ");
  if (!guard.Held()) return;
  ClearHostList(myHosts_);
  ClearHostList(relayerHosts_);
}

void CoreAgent::GetServerPublicKey(std::string& text) const { GetBuiltInServerPublicKey(text); }

void CoreAgent::LogSystemInfo() {
  LogToFile("a+", logPath_, "  %s ", agentName_.c_str());
  std::string memory;
  GetPhysicalRamText(memory);
  LogToFile("a+", logPath_, "  %s ", memory.c_str());
  GetCpuCount(logPath_);
}

void CoreAgent::SetLogFileName(const std::string& path) {
  logPath_.Set(path);
  builder_.SetLogPath(path);
  for (NetDatagramModule* transport : {transportA_.get(), transportB_.get(), transportC_.get()})
    if (transport != nullptr) transport->SetLogPath(path);
}

void CoreAgent::SetSendFailureClock(const SendFailureLog::Clock& now) {
  for (NetDatagramModule* transport : {transportA_.get(), transportB_.get(), transportC_.get()})
    if (transport != nullptr) transport->SetSendFailureClock(now);
}
