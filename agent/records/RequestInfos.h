#pragma once
// One secure exchange (a peer session request or response, a channel request,
// a web request's envelope), parsed or to be sent.

#include <cstdint>
#include <string>

#include "agent/records/UserCertificate.h"
#include "common/base/Indexable.h"
#include "common/crypto/EnvelopeParts.h"

// The envelope texts (suite, key, vector, body, digest) come from EnvelopeParts.
class RequestInfos : public Indexable, public EnvelopeParts {
 public:
  static constexpr int64_t kLifetimeSeconds = 30;

  RequestInfos();
  ~RequestInfos() override;
  RequestInfos(const RequestInfos&) = default;
  RequestInfos& operator=(const RequestInfos&) = default;

  // Expired more than 30 whole seconds after the start time.
  bool IsExpired() override;
  bool IsExpiredAt(int64_t now) const { return now - startTime > kLifetimeSeconds; }
  void Touch() override;

  // Empties the session id text, the key, body and proof texts and the
  // certificate (which keeps its language and features code).
  void Reset();
  void SetSession(uint32_t sessionId, const UserCertificate* certificate, const std::string& suiteName);
  // The session id as a number: read once from SessionIDText (decimal digits
  // only, else 0) while none is kept.
  uint32_t GetSessionID();

  uint32_t SessionID = 0;
  std::string RequestName;
  std::string SessionIDText;
  std::string CertficateProof;  // the sender's certificate document, Base64
  UserCertificate certificate;
  std::string UserNumIDText;
  uint32_t loginTime = 0;
  std::string StatusText;
  bool statusOk = false;
  int64_t startTime = 0;
  std::string ExtraInfosText;  // Base64 of a peer request's ExtraInfos document
};
