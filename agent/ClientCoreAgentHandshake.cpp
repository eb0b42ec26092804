// The initiator's half of the peer handshake and what a bound peer sets off:
// certificate requests to a user's hosts, the channel request, the end of the
// binding exchange, and the removal of a peer that logged out.

#include <chrono>
#include <thread>

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/PeerHandshake.h"
#include "common/base/Log.h"

namespace {

// Spaces the requests to a user's hosts on the manager thread.
constexpr auto kPauseAfterCertificateRequest = std::chrono::milliseconds(80);
constexpr const char* kRecorderHostType = "34";

}  // namespace

bool ClientCoreAgent::RequestCertificate(const std::string& label, const HostDataSet& host) {
  if (host.UserNumericID == GetMyNumericID()) return false;
  const int32_t transport = MsgBuilder::GetTransportOfHostType(host.HostType, nullptr);
  LogToFile("a+", LogPath(), "Request Cert [%s]  NumID=%u  IP= %s  port= %u   !!!!!", label.c_str(),
            host.UserNumericID, host.HostIP.c_str(), host.HostPort);
  if (transport != MsgBuilder::kTransportUdp) {
    LogToFile("a+", LogPath(),
              "-!!!!!!!!!!!!!!!!---------INVALID TRANSPORT TYPE----------------!!!!!!!!!!!! ");
    return false;
  }
  std::string document;
  uint32_t length = 0;
  Builder().GetMyCertificateText(document, length);
  const int64_t sent = SendRepeated(kSendFirstContact, CERT_REQST, host.HostIP, host.HostPort, host.UserNumericID,
                                    SessionSSRC(), SequenceCounter(), GroupCounter(),
                                    reinterpret_cast<const uint8_t*>(document.c_str()), length, 1, true, false);
  std::this_thread::sleep_for(kPauseAfterCertificateRequest);
  return sent > 0;
}

void ClientCoreAgent::OnPeerHandshakeMessage(job_unit_context& job) {
  switch (job.message_code) {
    case CERT_REQST:
      RespondToIdentificationRequest(job, CERT_ANSWER, true);
      break;
    case CERT_ANSWER:
      ProcessCertificateAnswer(job, kSessionSuite, AES128CHANNEL_REQUEST);
      break;
    case AES128CHANNEL_REQUEST:
      ProcessChannelRequest(job, SESSION_AES_128_ANSWER, true);
      break;
    case SESSION_AES_128_ANSWER:
      ReceiveChannelReqReply(FindCloudUser(job.Sender_ID), job, kSessionSuite, BINDING_REQUEST);
      break;
    case BINDING_REQUEST:
      OnNetworkBindingRequest(job, BINDING_ANSWER);
      break;
    case BINDING_ANSWER:
      OnNetworkBindingAnswer(job);
      break;
    case BINDING_DESTROY: {
      CloudUser* sender = FindCloudUser(job.Sender_ID);
      if (OnBindingDestroy(job, sender, true)) DropHost(sender);
      break;
    }
    default:
      break;
  }
}

bool ClientCoreAgent::ProcessCertificateAnswer(job_unit_context& job, const std::string& suite, uint8_t replyCode) {
  UserCertificate certificate;
  const VerificationBudget::Verdict verdict = CheckCertificatePayload(job, certificate, [&](UserCertificate& checked) {
    return Builder().VerifyPeerCertificate(contacts_, job.data_buffer, static_cast<int32_t>(job.length), &checked,
                                           false);
  });
  if (verdict != VerificationBudget::Verdict::kConfirmed) {
    ReportDroppedInput(job, verdict);
    return false;
  }
  // Logged once the certificate checked: a flood of bogus answers costs one
  // line per burst.
  LogToFile("a+", LogPath(), "  ----IN.  CERT----LEN=%u   Sender_ID=%u addr=%s  port=%u . ", job.length, job.Sender_ID,
            job.Str.c_str(), job.remote_port);
  MsgBuilder::StoreContactCertificate(contacts_, &certificate);
  CloudUser* peer = AddCloudUser(certificate, job.session_ssrc, job.Str, job.remote_port, suite);
  if (peer == nullptr) return false;
  std::string document;
  uint32_t documentLength = 0;
  Builder().GetMyCertificateText(document, documentLength);
  const bool sent = SendRepeated(kSendToPeer, replyCode, job.Str, job.remote_port, job.Sender_ID, SessionSSRC(),
                                 SequenceCounter(), GroupCounter(),
                                 reinterpret_cast<const uint8_t*>(document.c_str()), documentLength, 1, false,
                                 false) > 0;
  if (sent) peer->channelAnswerAwaited = true;
  return sent;
}

// After the binding exchange: the source is the peer's best endpoint (and,
// unless it is a relayer, its contact's best link); a recorder's address
// becomes an own host that the web service learns; a call waiting for the
// peer is told; kill orders waiting for its user go out.
bool ClientCoreAgent::OnNetworkBindingAnswer(job_unit_context& job) {
  CloudUser* peer = CheckBinding(job);
  if (peer == nullptr) return false;
  bool relayer = false;
  for (const HostDataSet& host : CopyRelayerHosts()) {
    relayer = relayer || (host.HostIP == job.Str && host.HostPort == job.remote_port);
  }
  RefreshUDPEndpoint(peer, job.Str, job.remote_port, !relayer);
  if (peer->IsRecorder()) {
    AddRelayerHost(kRecorderHostType, peer->numericUserID, "", job.Str, job.remote_port, "", "");
    if (AddMyHost(kRecorderHostType, job.remote_port, job.Str, 0) > 0) {
      StartWorkerTask(WTASK_HOST_REGISTRATION, nullptr, GetCurrentRecordCommand(0), "",
                      static_cast<int32_t>(GetMyNumericID()), 0, 0, 0);
    }
  }
  OnPendingPeerBound(job.Sender_ID, peer->exchange.certificate);
  for (auto order = killTargets_.begin(); order != killTargets_.end();) {
    CloudUser* target = FindCloudUserByName(order->uname);
    if (target == nullptr) {
      ++order;
      continue;
    }
    SendForceTerminate(target);
    order = killTargets_.erase(order);
  }
  return true;
}

void ClientCoreAgent::DropHost(CloudUser* peer) {
  if (peer == nullptr) return;
  MarkKnownSendersChanged();
  const uint32_t id = peer->numericUserID;
  const auto contact = contacts_.find(id);
  if (contact != contacts_.end()) {
    delete contact->second;
    contacts_.erase(contact);
  }
  const auto entry = CloudUsers().find(id);
  if (entry != CloudUsers().end() && entry->second == peer) {
    delete peer;
    CloudUsers().erase(entry);
  }
}
