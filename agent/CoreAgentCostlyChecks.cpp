// The costly checks of received input: signed commands and certificates go
// through the verification budget, which remembers their outcomes and bounds
// the new checks per sender and in all; what it drops is logged per burst.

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
  verifications_.SetKnownSources([this](const std::string& ip) { return IsKnownSource(ip); });
}

bool CoreAgent::IsKnownSource(const std::string& ip) { return KnownSourceAddresses().count(ip) > 0; }

std::set<std::string> CoreAgent::KnownSourceAddresses() {
  std::set<std::string> addresses;
  for (const auto& entry : cloudUsers_) {
    const auto* peer = static_cast<const CloudUser*>(entry.second);
    if (peer == nullptr || !peer->session) continue;
    for (const HostDataSet& host : peer->endpoints) addresses.insert(host.HostIP);
  }
  for (const HostDataSet& host : builder_.WebServiceHosts()) addresses.insert(host.HostIP);
  for (const HostDataSet& host : CopyRelayerHosts()) addresses.insert(host.HostIP);
  return addresses;
}

VerificationBudget::Verdict CoreAgent::CheckServerCommand(const std::string& source, const std::string& text,
                                                          RecordCommandInfos& record) {
  return verifications_.Check(
      source, ServiceKeys(), text, record, [&] { return HasSignedServerCommandForm(text); },
      [&](RecordCommandInfos& checked) { return VerifyServerCommandByHostKeys(text, checked); });
}

VerificationBudget::Verdict CoreAgent::CheckCertificatePayload(job_unit_context& job, UserCertificate& certificate,
                                                               const std::function<bool(UserCertificate&)>& verify) {
  if (job.data_buffer == nullptr || job.length == 0 || job.length > MsgBuilder::kMaxReceivedCertificate)
    return VerificationBudget::Verdict::kMalformed;
  const std::string document(reinterpret_cast<const char*>(job.data_buffer), job.length - 1);
  return verifications_.Check(
      job.Str, ServiceKeys(), document, certificate, [&] { return HasCertificateForm(document); }, verify);
}

void CoreAgent::ReportDroppedInput(const job_unit_context& job, VerificationBudget::Verdict verdict) {
  if (!verifications_.CountDrop()) return;
  LogToFile("a+", LogPath(),
            "  %s[%u] VERIFICATION FAILED from addr=%s port=%u (%s); further drops are not logged until %lld s "
            "pass without one; %llu dropped in the burst before  ",
            NameOfCostlyCode(job.message_code), job.message_code, job.Str.c_str(), job.remote_port, ReasonOf(verdict),
            static_cast<long long>(DropBurst::kQuietSeconds),
            static_cast<unsigned long long>(verifications_.DropsInBurstBefore()));
}
