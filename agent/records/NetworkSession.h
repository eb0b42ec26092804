#pragma once
// The cipher of one peer session: a 16-byte key and vector shared by both
// sides, used in counter mode.
//
// Both sides encrypt under the same key and vector, so no message number may
// serve twice under one key, from either side. Each side takes its numbers
// from NextMessageNumber, which keeps to the side's own parity: even for the
// side with the lower numeric user id, odd for the other. Two equal ids would
// share one parity and one keystream, so such a session is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "agent/records/ReplayWindow.h"
#include "agent/records/TextTries.h"
#include "common/base/Indexable.h"
#include "common/base/MallocBytes.h"
#include "common/crypto/AESModule.h"

class RequestInfos;

inline constexpr const char* kSessionSuite = "AES-CTR-128";

class NetworkSession : public Indexable {
 public:
  static constexpr int64_t kIdleSeconds = 30;

  explicit NetworkSession(uint32_t sessionId);
  ~NetworkSession() override;
  NetworkSession(const NetworkSession&) = delete;
  NetworkSession& operator=(const NetworkSession&) = delete;

  // Expired once more than 30 s passed since the last activity, to the
  // millisecond of the steady clock: an outage of 29 s keeps a call, one of
  // 31 s ends it, wherever the seconds of the clock fall.
  bool IsExpired() override;
  bool IsExpiredAt(int64_t nowMs) const { return nowMs - activityMs > kIdleSeconds * 1000; }
  void Touch() override;

  // Builds the cipher from the exchange's key and vector texts (Base64, 16
  // bytes each) and suite "AES-CTR-128", and sets the own parity. False, with
  // no key material kept, for anything else and for equal user ids.
  bool Init(const RequestInfos& exchange, uint32_t ownNumericId, uint32_t peerNumericId);
  // Counter mode under the session key; false when the session is not ready.
  bool Crypt(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output);
  // The same for the end of a message, from `offset` bytes into it.
  bool CryptFrom(size_t offset, const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output);
  // The number for the next message that this side encrypts: the first number
  // of the own parity that is at least `proposed` and above every number
  // handed out so far. 0 when this side's numbers are used up (the session
  // then needs a new key).
  uint32_t NextMessageNumber(uint32_t proposed);
  // "AES-CTR-128" when ready, else empty.
  std::string GetSuiteName() const;
  // Zeroes and frees the key and vector and drops the cipher.
  void Release();

  void RestartTimeLeft();
  // Seconds that the call may still last; 0 for no limit or when used up.
  uint32_t GetTimeLeft() const;
  uint32_t GetTimeLeftAt(int64_t now) const;

  uint32_t SessionID;
  bool ready = false;
  MallocBytes key;
  int keyLength = 0;
  MallocBytes iv;
  int ivLength = 0;
  int64_t activityMs = 0;  // steady clock
  int64_t timeLimitStart = 0;
  std::unique_ptr<AESModule> module;
  uint32_t TimeLeft = 0;  // seconds the call may last, 0 = no limit
  std::string Name;       // the peer's display name
  uint8_t ownParity = 0;  // 0 even, 1 odd
  uint32_t highestOwnMessageNumber = 0;
  // The peer's numbers taken under this key; they go with the key.
  ReplayWindow replayWindow;
  // What forgers have spent of the tries at this key's short texts.
  TextTries textTries;
};
