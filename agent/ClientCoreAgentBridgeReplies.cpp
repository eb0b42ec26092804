// The replies that the engine hands back to waiting bridge requests.

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "agent/ClientCoreAgent.h"
#include "common/base/Log.h"

namespace {
constexpr uint8_t kBridgeDatatype = 3;
// A request whose origin address has this many characters came by datagram.
constexpr size_t kShortestOrigin = 6;
}  // namespace

uint32_t ClientCoreAgent::NextBridgeSequenceNumber() { return bridgeReplies_.NextSequenceNumber(); }

bool ClientCoreAgent::SendReply(const job_unit_context& request, uint8_t code, const std::string& ip, uint16_t port,
                                uint32_t receiverId, uint32_t session, uint32_t& messageCounter,
                                uint32_t& sequenceCounter, const uint8_t* data, uint32_t length, int repeatCount) {
  if (request.Str.size() >= kShortestOrigin && request.remote_port != 0) {
    return SendRepeated(kSendToLocalSender, code, ip, port, receiverId, session, sequenceCounter, messageCounter, data,
                        length, repeatCount, false, true) > 0;
  }
  if (request.datatype != kBridgeDatatype) return false;
  job_unit_context reply;
  reply.message_code = code;
  reply.datatype = kBridgeDatatype;
  reply.Sender_ID = receiverId;
  reply.Receiver_ID = receiverId;
  reply.session_ssrc = session;
  reply.created = time(nullptr);
  if (data != nullptr)
    reply.message_text.assign(reinterpret_cast<const char*>(data),
                              strnlen(reinterpret_cast<const char*>(data), length));
  QueueBridgePackage(reply);
  return true;
}

void ClientCoreAgent::QueueBridgePackage(const job_unit_context& job) { bridgeReplies_.Queue(job); }

bool ClientCoreAgent::isBridgePackageFound(uint32_t sessionId, job_unit_context& job) {
  if (!bridgeReplies_.Take(sessionId, job)) return false;
  LogBridgePackageFound(sessionId, job);
  return true;
}

bool ClientCoreAgent::WaitForBridgePackage(uint32_t sessionId, std::chrono::milliseconds timeout,
                                           job_unit_context& job) {
  if (!bridgeReplies_.WaitAndTake(sessionId, timeout, job)) return false;
  LogBridgePackageFound(sessionId, job);
  return true;
}

void ClientCoreAgent::LogBridgePackageFound(uint32_t sessionId, const job_unit_context& job) const {
  LogToFile("a+", LogPath(), " ClientCoreAgent::isBridgePackageFound code:%u   uname=%s     str=%s  sessionId =%ld  ",
            job.message_code, job.uname.c_str(), job.Str.c_str(), static_cast<long>(sessionId));
}

void ClientCoreAgent::Clean(bool all) {
  for (job_unit_context& reply : bridgeReplies_.TakeStale(all, time(nullptr))) {
    LogToFile("a+", LogPath(),
              " ClientCoreAgent::Clean m_localBridgeSharedData: code:%u   uname=%s     str=%s  expireTimeout =%ld  ",
              reply.message_code, reply.uname.c_str(), reply.Str.c_str(),
              static_cast<long>(BridgeReplyList::kMaxAgeSeconds));
    std::free(reply.data_buffer);
  }
}
