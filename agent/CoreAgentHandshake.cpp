// The responder's half of the peer handshake, the binding exchange that both
// sides run under the session cipher, and the teardown a peer sends at logout.
// Key material never reaches a log line.

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <vector>

#include "agent/CoreAgent.h"
#include "agent/PeerHandshake.h"
#include "common/base/Base64.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr uint8_t kSignallingDatatype = 2;

}  // namespace

CloudUser* CoreAgent::FindCloudUser(uint32_t numericId) {
  const auto entry = cloudUsers_.find(numericId);
  return entry == cloudUsers_.end() ? nullptr : static_cast<CloudUser*>(entry->second);
}

bool CoreAgent::RespondToIdentificationRequest(job_unit_context& job, uint8_t replyCode, bool log) {
  if (job.data_buffer == nullptr || job.length == 0) return false;
  UserCertificate certificate;
  std::string reply;
  uint32_t replyLength = 0;
  const VerificationBudget::Verdict verdict = CheckCertificatePayload(job, certificate, [&](UserCertificate& checked) {
    return builder_.VerifyIncomingCertificate(job.data_buffer, static_cast<int32_t>(job.length), &checked, reply,
                                              replyLength);
  });
  if (verdict != VerificationBudget::Verdict::kConfirmed) {
    ReportDroppedInput(job, verdict);
    return false;
  }
  // The arrival is logged once the certificate checked: a flood of bogus
  // requests costs one line per burst.
  if (log) LogToFile("a+", LogPath(), "  --------IN.  CERT_REQST.----LEN=%u - ", job.length);
  builder_.GetMyCertificateText(reply, replyLength);
  return SendAppDatagramPack(kSendToPeer, job.Str, job.remote_port, replyCode, kSignallingDatatype, job.Sender_ID,
                             sessionSsrc_, sequenceCounter_, groupCounter_,
                             reinterpret_cast<const uint8_t*>(reply.c_str()), replyLength, false) > 0;
}

bool CoreAgent::ProcessChannelRequest(job_unit_context& job, uint8_t replyCode, bool log) {
  UserCertificate certificate;
  VerificationBudget::Verdict verdict = CheckCertificatePayload(job, certificate, [&](UserCertificate& checked) {
    job.data_buffer[job.length - 1] = 0;
    std::string certificateText;
    return job.length >= 2 &&
           Base64EncodeToString(job.data_buffer, static_cast<int>(job.length - 1), certificateText) &&
           UNPackAndVerifyCertificate(builder_, certificateText, checked);
  });
  // Sealing the answer takes the own private key, whatever the certificate
  // check cost. The certificate checked: the seal is its user's, so a flood
  // claiming the sender's address cannot take it, and a replayed request
  // spends only that user's share.
  if (verdict == VerificationBudget::Verdict::kConfirmed &&
      !GrantCostlyWork(VerificationBudget::Requester::VouchedFor(certificate.UserName, job.Str),
                       std::string(reinterpret_cast<const char*>(job.data_buffer), job.length)))
    verdict = VerificationBudget::Verdict::kOverBudget;
  if (verdict != VerificationBudget::Verdict::kConfirmed) {
    ReportDroppedInput(job, verdict);
    return false;
  }
  if (log) {
    LogToFile("a+", LogPath(), "  --------IN.  _AES128CHANNEL_REQUEST.--- LEN=%u  --   Sender_ID=%u . ", job.length,
              job.Sender_ID);
  }
  CloudUser* peer = AddCloudUser(certificate, job.session_ssrc, job.Str, job.remote_port, kSessionSuite);
  if (peer == nullptr) return false;
  const bool generate = !peer->session;
  if (!generate) {
    // A peer that holds the cipher gets its key again, whatever texts the
    // exchange holds by now.
    Base64EncodeToString(peer->session->key.get(), peer->session->keyLength, peer->exchange.KeyText);
  }
  std::string sealed;
  std::string errorText;
  bool result = true;
  if (builder_.CreateChannelRequestReply(kSessionSuite, &peer->exchange.certificate, &peer->exchange, sealed,
                                         errorText, generate)) {
    int rawLength = 0;
    const MallocBytes raw = RSAModule::GetDecodedDatafromBase64(sealed, rawLength);
    const bool sent = raw && SendAppDatagramPack(kSendToPeer, job.Str, job.remote_port, replyCode,
                                                 kSignallingDatatype, job.Sender_ID, sessionSsrc_, sequenceCounter_,
                                                 groupCounter_, raw.get(), static_cast<uint32_t>(rawLength),
                                                 false) > 0;
    if (sent && generate) result = peer->CreateSession(peer->exchange, GetMyNumericID());
  }
  if (log && !errorText.empty()) LogToFile("a+", LogPath(), "  %s  \n ", errorText.c_str());
  return result;
}

CloudUser* CoreAgent::AddCloudUser(const UserCertificate& certificate, uint32_t sessionId, const std::string& ip,
                                   uint16_t port, const std::string& suite) {
  const uint32_t id = LeadingDecimal(certificate.UserNumIDText);
  const uint32_t login = LeadingDecimal(certificate.UserLogintime);
  // The own certificate sent back names no peer.
  if (id == GetMyNumericID()) return nullptr;
  CloudUser* peer = FindCloudUser(id);
  if (peer != nullptr) {
    if (peer->exchange.loginTime >= login) return peer;
    LogToFile("a+", LogPath(),
              "  --------###########---------------- REBIND Detected  AddCloudUser ID=%s  || session_id=%u || "
              "previousName=%s  || reqName=%s || remote_addr=%s || remote_port=%u .... Starting User StateClean------- ",
              certificate.UserNumIDText.c_str(), sessionId, peer->exchange.certificate.FullName.c_str(),
              certificate.FullName.c_str(), ip.c_str(), port);
    peer->StateClean();
    LogToFile("a+", LogPath(), "  --------###########---------------- End User StateClean  ------- ");
  } else {
    auto made = std::make_unique<CloudUser>(id);
    if (!AddIndexable(cloudUsers_, id, made.get())) return nullptr;
    peer = made.release();
  }
  peer->exchange.loginTime = login;
  peer->Touch();
  peer->exchange.SetSession(sessionId, &certificate, suite);
  return peer;
}

namespace {

// Whether the exchange's key is the one the peer's cipher already runs under.
bool CipherHoldsKey(const CloudUser& peer) {
  if (!peer.session || !peer.session->ready) return false;
  int length = 0;
  MallocBytes key = RSAModule::GetDecodedDatafromBase64(peer.exchange.KeyText, length);
  if (!key) return false;
  const bool same = length == peer.session->keyLength &&
                    CRYPTO_memcmp(key.get(), peer.session->key.get(), static_cast<size_t>(length)) == 0;
  OPENSSL_cleanse(key.get(), static_cast<size_t>(length));
  return same;
}

}  // namespace

bool CoreAgent::ReceiveChannelReqReply(CloudUser* peer, job_unit_context& job, const std::string& suite,
                                       uint8_t replyCode) {
  if (peer == nullptr) return false;
  // An answer that no request of ours awaits is dropped before any work.
  if (!peer->channelAnswerAwaited) {
    ReportDroppedInput(job, VerificationBudget::Verdict::kRefused);
    return false;
  }
  if (!builder_.HasSealedSecretForm(job.length)) {
    ReportDroppedInput(job, VerificationBudget::Verdict::kMalformed);
    return false;
  }
  // The answer comes from the peer that our request went to: only that peer
  // knows when to send it, so its opening is the peer's own.
  const VerificationBudget::Requester requester =
      VerificationBudget::Requester::VouchedFor(peer->exchange.certificate.UserName, job.Str);
  if (!GrantCostlyWork(requester, std::string(reinterpret_cast<const char*>(job.data_buffer), job.length))) {
    ReportDroppedInput(job, VerificationBudget::Verdict::kOverBudget);
    return false;
  }
  LogToFile("a+", LogPath(), "  ----IN.  SSSION_AES128_ACCEPT----LEN=%u   Sender_ID=%u   addr=%s  port=%u . ",
            job.length, job.Sender_ID, job.Str.c_str(), job.remote_port);
  peer->exchange.suite = suite;
  std::string errorText;
  if (!builder_.ProcessChannelRequestReply(peer->exchange.certificate, job.data_buffer, job.length, peer->exchange,
                                           errorText)) {
    if (!errorText.empty()) {
      LogToFile("a+", LogPath(), " Error = %s \n  ----FAILED.  ReceiveChannelReqReply---TRACE 0 -", errorText.c_str());
    }
    return false;
  }
  peer->channelAnswerAwaited = false;
  // The responder seals the key again for a peer that holds it: the cipher,
  // its numbers and its replay window stay, or the keystream would restart.
  if (!CipherHoldsKey(*peer)) peer->CreateSession(peer->exchange, GetMyNumericID());
  if (!SendBindingRefreshMessage(job.Str, job.remote_port, job.Sender_ID, sessionSsrc_, replyCode)) {
    LogToFile("a+", LogPath(),
              "   ReceiveChannelReqReply.::SendBindingRefreshMessage.......Remote_ID =%u   IPstring=%s  port=%u     "
              "code=%u   ",
              job.Sender_ID, job.Str.c_str(), job.remote_port, replyCode);
    return false;
  }
  return true;
}

bool CoreAgent::SendBindingRefreshMessage(const std::string& ip, uint16_t port, uint32_t peerId, uint32_t session,
                                          uint8_t code) {
  CloudUser* peer = FindCloudUser(peerId);
  if (peer == nullptr || !peer->session) return false;
  std::vector<uint8_t> sealed;
  uint32_t number = 0;
  if (!EncryptForPeer(*peer, reinterpret_cast<const uint8_t*>(kBindingText), kBindingTextLength + 1, sealed, number)) {
    return false;
  }
  return SendAppDatagramPack(kSendToPeer, ip, port, code, kSignallingDatatype, peerId, session, sequenceCounter_,
                             number, sealed.data(), static_cast<uint32_t>(sealed.size()), false) > 0;
}

CloudUser* CoreAgent::CheckBinding(const job_unit_context& job) {
  if (job.opened != OpenedPayload::kPeerCipher) return nullptr;
  return FindCloudUser(job.Sender_ID);
}

bool CoreAgent::OnNetworkBindingRequest(job_unit_context& job, uint8_t replyCode) {
  CloudUser* peer = CheckBinding(job);
  if (peer == nullptr) return false;
  RefreshUDPEndpoint(peer, job.Str, job.remote_port, false);
  if (!SendBindingRefreshMessage(job.Str, job.remote_port, job.Sender_ID, sessionSsrc_, replyCode)) {
    LogToFile("a+", LogPath(),
              "   OnNetworkBindingRequest ::SendBindingRefreshMessage.::BINDING_ANSWER......Remote_ID =%u   "
              "IPstring=%s  port=%u      ",
              job.Sender_ID, job.Str.c_str(), job.remote_port);
  }
  return true;
}

bool CoreAgent::OnBindingDestroy(job_unit_context& job, CloudUser* sender, bool log) {
  // The receive gate opened it only when it carried the own traffic key.
  if (sender == nullptr || job.opened != OpenedPayload::kPeerCipher || job.data_buffer == nullptr) return false;
  OPENSSL_cleanse(job.data_buffer, job.length);
  if (log) LogToFile("a+", LogPath(), "  --------IN.  BINDING_DESTROY----  Sender_ID=%u . ", job.Sender_ID);
  return true;
}
