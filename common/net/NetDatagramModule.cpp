#include "common/net/NetDatagramModule.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/base/DetachedThread.h"
#include "common/base/Log.h"
#include "common/base/MallocBytes.h"
#include "common/base/ProcessExit.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/SecondsClock.h"
#include "common/base/ThreadName.h"
#include "common/net/DatagramHeader.h"
#include "common/net/SocketHelpers.h"

namespace {

constexpr auto kPauseAfterNewSocket = std::chrono::milliseconds(60);
constexpr auto kPauseAfterFailedBind = std::chrono::milliseconds(10);

bool IsBrokenSocketError(int error) { return error == ECONNABORTED || error == ECONNRESET || error == ENOTCONN; }

}  // namespace

NetDatagramModule::NetDatagramModule(const std::string& logPath, int socket)
    : logPath_(logPath),
      socket_(socket != kNoSocket ? socket : CreateUDPsocket(logPath.c_str())),
      lastTraffic_(NowSeconds()),
      reassembler_(logPath) {
  if (!batch_.IsUsable()) {
    ReportNetworkError("malloc", "malloc() failed.:", "", logPath.c_str());
    EndProcess(-1);
  }
  CreateRecursiveMutex(&socketLock_, "Create NetDatagramModule socket");
}

NetDatagramModule::~NetDatagramModule() {
  Close();
  for (job_unit_context& message : output_) std::free(message.data_buffer);
  DestroyMutex(&socketLock_);
}

void NetDatagramModule::SetShortLived(int seconds) {
  shortLived_ = true;
  timeoutSeconds_ = seconds;
  lastTraffic_ = NowSeconds();
}

void NetDatagramModule::SetLogPath(const std::string& logPath) {
  logPath_.Set(logPath);
  reassembler_.SetLogPath(logPath);
}

void NetDatagramModule::SetSendFailureClock(SendFailureLog::Clock now) {
  MutexGuard guard(&socketLock_, "Get NetDatagramModule socket");
  sendFailures_ = SendFailureLog(std::move(now));
}

void NetDatagramModule::StopReceiver() {
  running_ = false;
  waker_.Wake();
}

bool NetDatagramModule::IsRunning() {
  if (shortLived_ && NowSeconds() - lastTraffic_ > timeoutSeconds_) running_ = false;
  return running_;
}

int NetDatagramModule::StartUDPReceiver(uint16_t port, DatagramCallback callback, void* context,
                                        const char* bindLogPath) {
  port_ = SocketBind(socket_, port, true, bindLogPath);
  return StartReceiverThread(port_, callback, context);
}

int NetDatagramModule::StartRandomPortReceiver(DatagramCallback callback, void* context) {
  port_ = SocketBind(socket_, nullptr, logPath_.Get().c_str());
  return StartReceiverThread(port_, callback, context);
}

int NetDatagramModule::StartReceiverThread(int boundPort, DatagramCallback callback, void* context) {
  if (callback == nullptr || boundPort <= 0) return -1;
  SizeReceiveQueue(socket_);
  callback_ = callback;
  context_ = context;
  running_ = true;
  socketReady_ = true;
  threadActive_ = true;
  pthread_t thread;
  if (!StartDetachedThread(&thread, "NetDatagramModule::Start", &NetDatagramModule::ReceiverRoutine, this)) {
    running_ = false;
    threadActive_ = false;
    LogToFile("a+", logPath_, " NetDatagramModule::StartReceiverThread --- Failed !!!-");
  }
  return boundPort;
}

void* NetDatagramModule::ReceiverRoutine(void* module) {
  auto* self = static_cast<NetDatagramModule*>(module);
  // By port: the fixed ports tell the signalling from the media receivers.
  NameThisThread(("udp-" + std::to_string(self->port_)).c_str());
  self->ReceiveLoop();
  return nullptr;
}

void NetDatagramModule::ReceiveLoop() {
  while (IsRunning()) {
    if (!EnsureSocket()) continue;
    if (waker_.Wait(socket_, WaitLimitMs()) != SocketWaker::Outcome::kReadable) continue;
    ReceiveBatch();
  }
  if (!shortLived_) {
    LogToFile("a+", logPath_, "NetDatagramModule::ReceiverRoutine EXIT!!!!! ");
    threadActive_ = false;
    return;
  }
  threadActive_ = false;
  delete this;
}

// The time-out is due once more than its whole seconds have passed since the
// last datagram (IsRunning).
int NetDatagramModule::WaitLimitMs() const {
  if (!shortLived_) return -1;
  const int64_t left = lastTraffic_ + timeoutSeconds_ + 1 - NowSeconds();
  return static_cast<int>(std::max<int64_t>(left, 0) * 1000);
}

bool NetDatagramModule::EnsureSocket() {
  if (socket_ != kNoSocket) return true;
  const int fresh = CreateUDPsocket(logPath_.Get().c_str());
  std::this_thread::sleep_for(kPauseAfterNewSocket);
  if (fresh == kNoSocket || SocketBind(fresh, static_cast<uint16_t>(port_), false, nullptr) < 0) {
    if (fresh != kNoSocket) CloseSocket(fresh);
    socketReady_ = false;
    std::this_thread::sleep_for(kPauseAfterFailedBind);
    return false;
  }
  SizeReceiveQueue(fresh);
  ReplaceSocket(fresh);
  socketReady_ = true;
  return true;
}

void NetDatagramModule::ReplaceSocket(int descriptor) {
  MutexGuard guard(&socketLock_, "Get NetDatagramModule socket");
  socket_ = descriptor;
}

void NetDatagramModule::SizeReceiveQueue(int descriptor) {
  if (shortLived_ || descriptor == kNoSocket) return;
  const int granted = SetReceiveBufferSize(descriptor, kFloodReceiveQueueBytes);
  if (queueSizeLogged_) return;
  queueSizeLogged_ = true;
  LogToFile("a+", logPath_,
            " NetDatagramModule receive queue of port %d: %d bytes granted for %d asked (the system's limit: "
            "net.core.rmem_max) ",
            port_, granted, kFloodReceiveQueueBytes);
}

void NetDatagramModule::ReceiveBatch() {
  if (!running_ || socket_ == kNoSocket) return;
  int error = 0;
  const int received = batch_.Receive(socket_, &error);
  if (received < 0) {
    if (IsBrokenSocketError(error)) ReportBrokenSocket(socket_, "0.0.0.0", 0);
    return;
  }
  for (int index = 0; index < received && running_; ++index) {
    HandleDatagram(batch_.Data(index), batch_.Size(index), batch_.Source(index));
  }
}

// Each datagram of a batch is checked and filed on its own: one that is
// refused leaves the others as they are.
void NetDatagramModule::HandleDatagram(const uint8_t* datagram, size_t size, const sockaddr_in& from) {
  if (size == 0) return;
  const int64_t now = NowSeconds();
  lastTraffic_ = now;
  std::string address;
  IPv4ToString(from, address);
  reassembler_.OnDatagram(datagram, size, address, ntohs(from.sin_port), now, output_);
  DeliverOutput();
}

void NetDatagramModule::DeliverOutput() {
  for (job_unit_context& message : output_) callback_(0, &message, context_);
  output_.clear();
}

// The peer is told through an abort record; the next pass binds a new socket
// on the same port.
void NetDatagramModule::ReportBrokenSocket(int descriptor, const std::string& address, uint16_t port) {
  job_unit_context failure;
  failure.abort = true;
  failure.socket = descriptor;
  failure.Str = address;
  failure.remote_port = port;
  callback_(0, &failure, context_);
  {
    MutexGuard guard(&socketLock_, "Get NetDatagramModule socket");
    CloseSocket(descriptor);
    if (socket_ == descriptor) socket_ = kNoSocket;
  }
  LogToFile("a+", logPath_, "  ---!!!---NetDatagramModule::ERROR From  remoteAddr=%s  remotePort=%u  ",
            address.c_str(), unsigned{port});
}

void NetDatagramModule::WaitForReceiverToLeave() {
  while (threadActive_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void NetDatagramModule::Close() {
  StopReceiver();
  WaitForReceiverToLeave();
  MutexGuard guard(&socketLock_, "Get NetDatagramModule socket");
  if (socket_ != kNoSocket) CloseSocket(socket_);
  socket_ = kNoSocket;
  socketReady_ = false;
}

int64_t NetDatagramModule::SendData(const uint8_t* payload, int64_t length, uint8_t messageCode, uint8_t datatype,
                                    uint32_t senderId, uint32_t receiverId, uint32_t sessionId,
                                    const std::string& ipText, uint16_t port, uint32_t& sequence, uint32_t& group,
                                    bool fragment) {
  if (length < 1 || length > kMaxMessageLength || payload == nullptr) return -1;
  const size_t total = static_cast<size_t>(length);
  const size_t chunk = fragment ? kFragmentPayloadSize : total;
  const size_t fragments = total / chunk + (total % chunk > 0 ? 1 : 0);
  if (fragments > UINT16_MAX) return -1;
  MallocBytes datagram(static_cast<uint8_t*>(std::malloc(chunk + kDatagramHeaderSize)));
  if (!datagram) return 0;
  DatagramHeader header;
  header.group_timestamp = group;
  header.fragment_count = static_cast<uint16_t>(fragments);
  header.session_ssrc = sessionId;
  header.Sender_ID = senderId;
  header.Receiver_ID = receiverId;
  header.message_code = messageCode;
  header.datatype = datatype;

  int64_t sent = 0;
  MutexGuard guard(&socketLock_, "Get NetDatagramModule socket");
  for (size_t offset = 0; offset < total; offset += chunk) {
    const size_t piece = std::min(chunk, total - offset);
    header.Seqnumber = sequence;
    header.length = static_cast<uint16_t>(piece);
    WriteDatagramHeader(header, datagram.get());
    std::memcpy(datagram.get() + kDatagramHeaderSize, payload + offset, piece);
    sequence = NextCounterValue(sequence);
    if (socket_ == kNoSocket) continue;
    int error = 0;
    const int result = SendDatagramTo(socket_, datagram.get(), piece + kDatagramHeaderSize, ipText, port, &error);
    if (result < 0) {
      sendFailures_.Failed(error, logPath_);
      sent = -1;
      break;
    }
    sent += result;
  }
  if (sent > 0) sendFailures_.Succeeded(logPath_);
  group = NextCounterValue(group);
  return sent;
}
