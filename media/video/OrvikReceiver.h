#pragma once
// The receiver the controller keeps for each remote sender whose video it
// shows: besides decoding (OrvikReceiverBase) it knows the sender's address,
// peer text and screen, makes the player record that opens the sender's
// remote screen, and can be switched inactive when either side closes.
//
// The controller's table owns each receiver; receivers are never copied.
// Threads: the controller's video receiver thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/video/OrvikReceiverBase.h"
#include "media/video/PlayerRecord.h"

class OrvikReceiver : public OrvikReceiverBase {
 public:
  explicit OrvikReceiver(SecondsNow now);

  // The controller's decoding step: stamps the activity time and decodes,
  // leaving the picture in the decoder's planes (DecodedPicture); nothing is
  // converted or queued. True when a picture came out.
  bool DecodeAndQueueFrame(int kind, const uint8_t* packet, size_t length) override;
  bool DecodeVideoPacket(int kind, const uint8_t* packet, size_t length);

  // A new record for the sender's remote screen, or null when the receiver
  // has no sender or no session id. Marks the receiver active and takes the
  // given ids and screen number.
  std::unique_ptr<PlayerRecord> RegisterPlayer(const std::string& logPath, uint32_t receiverId, uint32_t senderId,
                                               uint32_t port, int32_t screenNumber, int32_t optionsCode,
                                               int32_t spareValue);
  // While active, a non-empty address, the first port and a user name of two
  // or more characters are taken. True when the peer text changed to a
  // non-empty text (the text is stored whatever the active flag).
  bool UpdatePeerInfo(const std::string& peerText, const std::string& userName, uint16_t port,
                      const std::string& address);
  // The controller feeds no more video to an inactive receiver.
  void Deactivate() { active_ = 0; }

  bool IsActive() const { return active_ != 0; }
  int32_t ScreenNumber() const { return screenNumber_; }
  const std::string& PeerText() const { return peerText_; }

 private:
  int32_t active_ = 1;
  std::string peerText_;
  int32_t screenNumber_ = 0;
};
