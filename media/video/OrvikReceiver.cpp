#include "media/video/OrvikReceiver.h"

#include <utility>

OrvikReceiver::OrvikReceiver(SecondsNow now) : OrvikReceiverBase(std::move(now)) {}

bool OrvikReceiver::DecodeAndQueueFrame(int kind, const uint8_t* packet, size_t length) {
  return DecodeVideoPacket(kind, packet, length);
}

// The kind (the packet's datatype) does not change how it is decoded.
bool OrvikReceiver::DecodeVideoPacket(int /*kind*/, const uint8_t* packet, size_t length) {
  StampActivity();
  return DecodePicture(packet, length) > 0;
}

std::unique_ptr<PlayerRecord> OrvikReceiver::RegisterPlayer(const std::string& logPath, uint32_t receiverId,
                                                            uint32_t senderId, uint32_t port, int32_t screenNumber,
                                                            int32_t optionsCode, int32_t spareValue) {
  if (sessionId_ == 0 || senderId_ == 0) return nullptr;
  StampInfo();
  StampActivity();
  active_ = 1;
  auto record = std::make_unique<PlayerRecord>();
  record->receiverId = receiverId;
  record->senderId = senderId;
  record->sessionId = sessionId_;
  record->port = port;
  record->label = label_;
  record->optionsCode = optionsCode;
  record->spareValue = spareValue;
  record->screenNumber = screenNumber;
  record->logPath = logPath;
  screenNumber_ = screenNumber;
  receiverId_ = receiverId;
  senderId_ = senderId;
  return record;
}

bool OrvikReceiver::UpdatePeerInfo(const std::string& peerText, const std::string& userName, uint16_t port,
                                   const std::string& address) {
  if (active_ != 0) {
    if (!address.empty()) peerAddress_ = address;
    if (peerPort_ == 0) peerPort_ = port;
    if (userName.size() >= 2) userName_ = userName;
    StampInfo();
  }
  if (peerText == peerText_) return false;
  peerText_ = peerText;
  return !peerText_.empty();
}
