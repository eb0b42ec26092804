#include "agent/records/RequestInfos.h"

#include <openssl/crypto.h>

#include "common/base/SecondsClock.h"
#include "common/base/TextHelpers.h"

namespace {

// The sending side keeps the plain key's text here: it is wiped, not just
// dropped.
void WipeText(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace

RequestInfos::RequestInfos() : startTime(NowSeconds()) {}

RequestInfos::~RequestInfos() { WipeText(KeyText); }

bool RequestInfos::IsExpired() { return IsExpiredAt(NowSeconds()); }

void RequestInfos::Touch() { startTime = NowSeconds(); }

void RequestInfos::Reset() {
  SessionIDText.clear();
  WipeText(KeyText);
  BodyText.clear();
  CertficateProof.clear();
  certificate.Clear();
}

void RequestInfos::SetSession(uint32_t sessionId, const UserCertificate* sessionCertificate,
                              const std::string& suiteName) {
  SessionID = sessionId;
  SessionIDText = std::to_string(sessionId);
  certificate.CopyFrom(sessionCertificate);
  suite = suiteName;
}

uint32_t RequestInfos::GetSessionID() {
  if (SessionID == 0 && IsNonZeroDecimal(SessionIDText)) SessionID = static_cast<uint32_t>(std::stoul(SessionIDText));
  return SessionID;
}
