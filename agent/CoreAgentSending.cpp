// The sending primitive of all signalling and media traffic, its repeating
// form, and the short-lived transmitters of first contacts.

#include <new>

#include "agent/CoreAgent.h"
#include "common/base/Log.h"

namespace {
// An address text must be longer than this to be sent to.
constexpr size_t kShortestDestination = 6;
constexpr uint8_t kRepeatedDatatype = 2;
}  // namespace

NetDatagramModule* CoreAgent::StartShortLivedUDPTransmitter(int seconds) {
  auto* transmitter = new (std::nothrow) NetDatagramModule(LogPath());
  if (transmitter == nullptr) return nullptr;
  transmitter->SetShortLived(seconds);
  if (transmitter->StartRandomPortReceiver(&CoreAgent::PushTask, this) > 0) {
    return transmitter;  // its receiver thread owns it from here and deletes it when idle
  }
  LogToFile("a+", LogPath(), "  ERROR:....%s::%s  ", "CoreAgent::StartShortLivedUDPTransmitter ", "Fail");
  delete transmitter;
  return nullptr;
}

int64_t CoreAgent::SendAppDatagramPack(int sendType, const std::string& ip, uint16_t port, uint8_t code,
                                       uint8_t datatype, uint32_t receiverId, uint32_t sessionId,
                                       uint32_t& sequence, uint32_t& group, const uint8_t* payload, uint32_t length,
                                       bool fragment) {
  // Checked first: a first contact would otherwise hold a socket and a thread
  // for a destination that gets nothing.
  if (port == 0 || ip.size() <= kShortestDestination) {
    LogSendFailure(receiverId, ip);
    return 0;
  }
  NetDatagramModule* transport = nullptr;
  switch (sendType) {
    case kSendToLocalSender:
      transport = transportB_.get();
      break;
    case kSendFirstContact:
      transport = StartShortLivedUDPTransmitter(shortLivedSeconds_);
      break;
    case kSendToPeer:
      transport = transportC_.get();
      break;
    default:
      break;
  }
  if (transport == nullptr) {
    LogSendFailure(receiverId, ip);
    return 0;
  }
  return transport->SendData(payload, length, code, datatype, GetMyNumericID(), receiverId, sessionId, ip, port,
                             sequence, group, fragment);
}

void CoreAgent::LogSendFailure(uint32_t receiverId, const std::string& ip) {
  LogToFile("a+", LogPath(),
            "  ---(!!!!!! FAILURE !!!! ) SendAppDatagramPack:: LocalUID=%u ----- _RCV_ID =%u---- IPstring=%s---- ",
            GetMyNumericID(), receiverId, ip.c_str());
}

int64_t CoreAgent::SendRepeated(int sendType, uint8_t code, const std::string& ip, uint16_t port, uint32_t receiverId,
                                uint32_t sessionId, uint32_t& sequence, uint32_t& group, const uint8_t* payload,
                                uint32_t length, int count, bool log, bool fragment) {
  if (count < 1) return -1;
  int64_t result = 0;
  for (int copy = 0; copy < count; ++copy) {
    result = SendAppDatagramPack(sendType, ip, port, code, kRepeatedDatatype, receiverId, sessionId, sequence, group,
                                 payload, length, fragment);
    if (log) {
      LogToFile("a+", LogPath(),
                "   SENDING.......... code=%u   IPstring=%s  port=%u    Remote_ID =%u    MSG len= %u .  SENT=%u   ",
                code, ip.c_str(), port, receiverId, length, static_cast<unsigned>(result));
    }
  }
  return result;
}
