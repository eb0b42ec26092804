#include "agent/records/NetworkSession.h"

#include <openssl/crypto.h>

#include "agent/records/RequestInfos.h"
#include "common/base/SecondsClock.h"
#include "common/base/SteadyMilliseconds.h"
#include "common/crypto/RSAModule.h"

namespace {

constexpr uint64_t kMessageNumberLimit = 0xFFFFFFFFu;  // numbers stay below it

void WipeAndFree(MallocBytes& bytes, int& length) {
  if (bytes) OPENSSL_cleanse(bytes.get(), static_cast<size_t>(length));
  bytes.reset();
  length = 0;
}

}  // namespace

NetworkSession::NetworkSession(uint32_t sessionId) : SessionID(sessionId) {
  activityMs = SteadyMilliseconds();
  timeLimitStart = NowSeconds();
}

NetworkSession::~NetworkSession() { Release(); }

bool NetworkSession::IsExpired() { return IsExpiredAt(SteadyMilliseconds()); }

void NetworkSession::Touch() { activityMs = SteadyMilliseconds(); }

void NetworkSession::Release() {
  WipeAndFree(key, keyLength);
  WipeAndFree(iv, ivLength);
  module.reset();
  ready = false;
}

bool NetworkSession::Init(const RequestInfos& exchange, uint32_t ownNumericId, uint32_t peerNumericId) {
  Release();
  activityMs = SteadyMilliseconds();
  timeLimitStart = NowSeconds();
  ownParity = ownNumericId < peerNumericId ? 0 : 1;
  highestOwnMessageNumber = 0;
  replayWindow = ReplayWindow();
  if (ownNumericId == peerNumericId || exchange.suite != kSessionSuite) return false;
  key = RSAModule::GetDecodedDatafromBase64(exchange.KeyText, keyLength);
  iv = RSAModule::GetDecodedDatafromBase64(exchange.IVText, ivLength);
  if (key && iv && keyLength == AESModule::kKeyLength && ivLength == static_cast<int>(AESModule::kBlockSize)) {
    module = std::make_unique<AESModule>();
    if (module->Init(key.get(), keyLength)) {
      module->SetNonce(iv.get());
      ready = true;
      return true;
    }
  }
  Release();
  return false;
}

bool NetworkSession::Crypt(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output) {
  return ready && module && module->CryptCTR(input, messageNumber, length, output);
}

bool NetworkSession::CryptFrom(size_t offset, const uint8_t* input, uint32_t messageNumber, size_t length,
                               uint8_t* output) {
  return ready && module && module->CryptCTRFrom(offset, input, messageNumber, length, output);
}

uint32_t NetworkSession::NextMessageNumber(uint32_t proposed) {
  // A proposal of the wrong parity moves up to the next own number, not back
  // to the cipher's own count: the proposal is the agent's counter, which
  // stays above every number this identity used, also under a key used before.
  uint64_t next = uint64_t{highestOwnMessageNumber} + 1;
  if (proposed < kMessageNumberLimit && proposed > next) next = proposed;
  if ((next & 1) != ownParity) ++next;
  if (next >= kMessageNumberLimit) return 0;
  highestOwnMessageNumber = static_cast<uint32_t>(next);
  return highestOwnMessageNumber;
}

std::string NetworkSession::GetSuiteName() const {
  return ready && keyLength == AESModule::kKeyLength ? kSessionSuite : "";
}

void NetworkSession::RestartTimeLeft() { timeLimitStart = NowSeconds(); }

uint32_t NetworkSession::GetTimeLeft() const { return GetTimeLeftAt(NowSeconds()); }

uint32_t NetworkSession::GetTimeLeftAt(int64_t now) const {
  const int64_t elapsed = now > timeLimitStart ? now - timeLimitStart : 0;
  if (TimeLeft == 0 || elapsed >= TimeLeft) return 0;
  return static_cast<uint32_t>(TimeLeft - elapsed);
}
