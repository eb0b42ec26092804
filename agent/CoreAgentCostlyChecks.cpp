// The costly checks of received input: signed commands and certificates go
// through the verification budget, which remembers their outcomes and bounds
// the new checks per requester and in all; what it drops is logged per
// burst. Who a check is charged to is told here, by what is cheap to read
// before it: a traffic key or a certificate that only a known user (and
// those it told) holds, else the address the datagram claims. Who is known
// as a sender is published here too.

#include <openssl/crypto.h>

#include "agent/AgentMessageCodes.h"
#include "agent/CertificateDocument.h"
#include "agent/CoreAgent.h"
#include "agent/ServerCommandDocument.h"
#include "agent/records/CloudUser.h"
#include "common/base/Log.h"

namespace {

const char* NameOfCostlyCode(uint8_t code) {
  switch (code) {
    case CERT_REQST:
      return "CERT_REQST";
    case CERT_ANSWER:
      return "CERT_ANSWER";
    case AES128CHANNEL_REQUEST:
      return "AES128CHANNEL_REQUEST";
    case SESSION_AES_128_ANSWER:
      return "SESSION_AES_128_ANSWER";
    case CMD_REC:
    case CMD_REC_STOP:
      return "CMD_REC";
    case CAP_ACK:
      return "CAP_ACK";
    case INCOMMING__INVITE:
      return "INCOMMING__INVITE";
    case INCOMMING_MULTI_CONF_REQUEST:
      return "INCOMMING_MULTI_CONF_REQUEST";
    case RORVIKMSG_ACCEPT_SESSION:
      return "RORVIKMSG_ACCEPT_SESSION";
    case RORVIKMSG_REJECT_SESSION:
      return "RORVIKMSG_REJECT_SESSION";
    default:
      return "CODE";
  }
}

const char* ReasonOf(VerificationBudget::Verdict verdict) {
  switch (verdict) {
    case VerificationBudget::Verdict::kMalformed:
      return "malformed";
    case VerificationBudget::Verdict::kOverBudget:
      return "over the budget of costly checks";
    default:
      return "refused";
  }
}

}  // namespace

std::string CoreAgent::ServiceKeys() const {
  std::string keys;
  for (const HostDataSet& host : builder_.WebServiceHosts()) keys += host.PublicKey + '\n';
  return keys;
}

void CoreAgent::SetVerificationBudget(VerificationBudget budget) {
  verifications_ = std::move(budget);
  verifications_.SetKnownSources([this](const std::string& ip) { return knownSenders_.IsKnownAddress(ip); });
}

void CoreAgent::PublishKnownSenders(std::set<DatagramSource> boundEndpoints) {
  std::set<std::string> serviceAddresses;
  for (const HostDataSet& host : builder_.WebServiceHosts()) serviceAddresses.insert(host.HostIP);
  if (knownSenders_.Replace(std::move(boundEndpoints), std::move(serviceAddresses)))
    incoming_.SetKnownSources(knownSenders_.Addresses());
}

namespace {

// Secrets are compared in time that does not tell how much of them matched.
bool SameSecret(const std::string& one, const std::string& other) {
  return !one.empty() && one.size() == other.size() && CRYPTO_memcmp(one.data(), other.data(), one.size()) == 0;
}

// Every signed field equal: the certificate a peer is bound with, as its
// signature covers it.
bool SameCertificate(const UserCertificate& one, const UserCertificate& other) {
  return one.UserName == other.UserName && one.FullName == other.FullName &&
         one.UserNumIDText == other.UserNumIDText && one.UserTypeText == other.UserTypeText &&
         one.RSAKeyValueText == other.RSAKeyValueText && one.UserLogintime == other.UserLogintime &&
         SameSecret(one.FogKey, other.FogKey) && one.language == other.language && one.Version == other.Version &&
         one.UserFeaturesCode == other.UserFeaturesCode;
}

}  // namespace

std::vector<const UserCertificate*> CoreAgent::BoundCertificates() {
  std::vector<const UserCertificate*> certificates;
  for (const auto& entry : cloudUsers_) {
    const auto* peer = static_cast<const CloudUser*>(entry.second);
    if (peer != nullptr && peer->session) certificates.push_back(&peer->exchange.certificate);
  }
  return certificates;
}

// A text is parsed only when it holds a traffic key that the agent knows:
// junk costs a search for a few keys, not a parse.
VerificationBudget::Requester CoreAgent::RequesterOfServerCommand(const std::string& source, const std::string& text) {
  const VerificationBudget::Requester claim = VerificationBudget::Requester::Claiming(source);
  if (source == VerificationBudget::kOwnInput) return claim;
  ServerCommandFields fields;
  bool read = false;
  std::vector<const UserCertificate*> certificates = BoundCertificates();
  certificates.push_back(&builder_.MyCertificate());
  for (const UserCertificate* certificate : certificates) {
    if (certificate->FogKey.empty() || text.find(certificate->FogKey) == std::string::npos) continue;
    if (!read && !(read = ReadServerCommandText(text, fields))) return claim;
    if (fields.UserName == certificate->UserName && SameSecret(certificate->FogKey, fields.TrafficFogKey))
      return VerificationBudget::Requester::VouchedFor(certificate->UserName, source);
  }
  return claim;
}

VerificationBudget::Requester CoreAgent::RequesterOfCertificate(const job_unit_context& job) {
  const VerificationBudget::Requester claim = VerificationBudget::Requester::Claiming(job.Str);
  if (job.data_buffer == nullptr || job.length == 0) return claim;
  const std::string document(reinterpret_cast<const char*>(job.data_buffer), job.length - 1);
  UserCertificate received;
  std::string signature;
  bool read = false;
  for (const UserCertificate* certificate : BoundCertificates()) {
    if (certificate->FogKey.empty() || document.find(certificate->FogKey) == std::string::npos) continue;
    if (!read && !(read = ReadCertificateDocument(document, received, signature))) return claim;
    if (SameCertificate(*certificate, received))
      return VerificationBudget::Requester::VouchedFor(certificate->UserName, job.Str);
  }
  return claim;
}

VerificationBudget::Verdict CoreAgent::CheckServerCommand(const std::string& source, const std::string& text,
                                                          RecordCommandInfos& record) {
  return verifications_.Check(
      RequesterOfServerCommand(source, text), ServiceKeys(), text, record,
      [&] { return HasSignedServerCommandForm(text); },
      [&](RecordCommandInfos& checked) { return VerifyServerCommandByHostKeys(text, checked); });
}

VerificationBudget::Verdict CoreAgent::CheckCertificatePayload(job_unit_context& job, UserCertificate& certificate,
                                                               const std::function<bool(UserCertificate&)>& verify) {
  if (job.data_buffer == nullptr || job.length == 0 || job.length > MsgBuilder::kMaxReceivedCertificate)
    return VerificationBudget::Verdict::kMalformed;
  const std::string document(reinterpret_cast<const char*>(job.data_buffer), job.length - 1);
  return verifications_.Check(
      RequesterOfCertificate(job), ServiceKeys(), document, certificate, [&] { return HasCertificateForm(document); },
      verify);
}

// A flood that claims a known sender's address (a bound peer's, a relay's,
// the service's) gets a line of its own for each burst, naming the address:
// the administrator learns whom a forger aims at.
void CoreAgent::ReportDroppedInput(const job_unit_context& job, VerificationBudget::Verdict verdict) {
  if (!verifications_.CountDrop(job.Str)) return;
  const unsigned long long before = verifications_.DropsInBurstBefore(job.Str);
  if (verifications_.IsKnownAddress(job.Str)) {
    LogToFile("a+", LogPath(),
              "  FLOOD CLAIMING KNOWN SENDER addr=%s: %s[%u] from port %u dropped (%s); the known sender's own "
              "checks are kept apart; further drops claiming this address are not logged until %lld s pass "
              "without one; %llu dropped in the burst before  ",
              job.Str.c_str(), NameOfCostlyCode(job.message_code), job.message_code, job.remote_port,
              ReasonOf(verdict), static_cast<long long>(DropBurst::kQuietSeconds), before);
    return;
  }
  LogToFile("a+", LogPath(),
            "  %s[%u] VERIFICATION FAILED from addr=%s port=%u (%s); further drops are not logged until %lld s "
            "pass without one; %llu dropped in the burst before  ",
            NameOfCostlyCode(job.message_code), job.message_code, job.Str.c_str(), job.remote_port, ReasonOf(verdict),
            static_cast<long long>(DropBurst::kQuietSeconds), before);
}
