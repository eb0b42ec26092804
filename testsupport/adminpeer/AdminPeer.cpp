#include "testsupport/adminpeer/AdminPeer.h"

#include <cstdlib>
#include <cstring>
#include <list>

#include "agent/AgentMessageCodes.h"
#include "agent/ContactTable.h"
#include "agent/LocalOnlyCodes.h"
#include "agent/MsgBuilder.h"
#include "agent/PeerHandshake.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "testsupport/WebServiceStandIn.h"
#include "testsupport/adminpeer/MovedPadding.h"

namespace {

// The type of a peer's own endpoint in a host list.
constexpr const char* kPeerEndpointType = "35";
constexpr uint8_t kInvitationCode = 131;
constexpr uint8_t kAcceptanceCode = 133;
constexpr uint8_t kCloseCode = 139;
constexpr uint8_t kMediaCode = 217;
constexpr uint8_t kSignallingDatatype = 2;
constexpr char kFinishedTag[] = "TERMINATION_STATUS_FINISHED";

bool IsHandshakeCode(uint8_t code) { return code >= CERT_REQST && code <= BINDING_DESTROY; }

// Signed commands and their acknowledgements travel in the clear.
bool IsSentInTheClear(uint8_t code) { return code == CMD_REC || code == CMD_REC_STOP || code == CAP_ACK; }

std::string TextUpToNul(const job_unit_context& job) {
  if (job.data_buffer == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(job.data_buffer);
  return std::string(text, strnlen(text, job.length));
}

}  // namespace

AdminPeer::AdminPeer(const std::string& logPath, Observer observer)
    : ClientCoreAgent(&AdminPeer::DropApplicationMessage, nullptr, logPath), observer_(std::move(observer)) {}

AdminPeer::~AdminPeer() { StopNetworkAgentRoutine(); }

int AdminPeer::DropApplicationMessage(int /*unused*/, job_unit_context* job, void* /*context*/) {
  std::free(job->data_buffer);
  job->data_buffer = nullptr;
  return 0;
}

bool AdminPeer::LogIn(const std::string& serviceHost, const std::string& basePath, const std::string& serviceKeyText,
                      const std::string& userName, std::string& error) {
  if (Initialize("admin-peer", 0) != 1) {
    error = "the agent could not be set up";
    return false;
  }
  StartUDPRemoteReceiver(0);
  // As the client files a web service reached over http.
  AddWebServiceHost("22", 1, "MAC", serviceHost, 80, serviceKeyText, "", basePath + WebServiceStandIn::kServicePath);
  LoginContext login;
  login.AgentVersion = AgentName();
  std::string numericId, userType;
  return RegisterAgentCertificate(login, userName, "front--sid--tok", numericId, userType, error) == kRegistered;
}

bool AdminPeer::Connect(const std::string& ip, uint16_t port) {
  // The endpoint's user is not known yet: its certificate answer tells.
  return RequestCertificate("AdminPeer", HostDataSet(kPeerEndpointType, 0, "", ip, port, "", "", 0));
}

bool AdminPeer::Send(uint8_t code, const std::string& text, uint32_t session) {
  CloudUser* peer = BoundPeer();
  if (peer == nullptr) return false;
  return SendToHost(peer, code, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1),
                    true, session, true);
}

bool AdminPeer::Invite(uint32_t session) {
  CloudUser* peer = BoundPeer();
  if (peer == nullptr) return false;
  RequestInfos record;
  record.SetSession(session, &peer->exchange.certificate, kSessionSuite);
  request_.clear();
  if (!Builder().CreateSessionRequest(record, peer->exchange.certificate, "", request_)) return false;
  requestSession_ = session;
  return SendRequest(*peer);
}

bool AdminPeer::InviteAgainWithMovedPadding() {
  CloudUser* peer = BoundPeer();
  return peer != nullptr && MovePaddingToKey(request_) && SendRequest(*peer);
}

bool AdminPeer::SendRequest(CloudUser& peer) {
  RequestInfos wrapping;
  wrapping.suite = kSessionSuite;
  std::string envelope;
  int32_t length = 0;
  if (!CreateOnFLYRequestMessage(peer.exchange.certificate.RSAKeyValueText, wrapping, request_, envelope, length))
    return false;
  return SendToHost(&peer, kInvitationCode, reinterpret_cast<const uint8_t*>(envelope.c_str()),
                    static_cast<uint32_t>(length), false, requestSession_, true);
}

bool AdminPeer::Call(uint32_t session) {
  CloudUser* peer = BoundPeer();
  if (peer == nullptr || peer->endpoints.empty()) return false;
  const UserCertificate& certificate = peer->exchange.certificate;
  UserContactInfos user;
  user.UserName = certificate.UserName;
  user.UserNumericID = peer->numericUserID;
  AddOrUpdateContact(&user, Contacts(), false);
  MsgBuilder::StoreContactCertificate(Contacts(), &certificate);
  std::string logText;
  MsgBuilder::SetContactBestUDPLink(Contacts(), peer->numericUserID, &peer->endpoints.back(), logText);
  uint32_t contactId = peer->numericUserID;
  std::string envelope, error;
  if (!Builder().CreatePeerSessionRequest(kSessionSuite, Contacts(), contactId, session, "", envelope, error)) {
    return false;
  }
  return SendToHost(peer, kInvitationCode, reinterpret_cast<const uint8_t*>(envelope.c_str()),
                    static_cast<uint32_t>(envelope.size()), false, session, true);
}

bool AdminPeer::SendLegacyMedia(uint8_t datatype) {
  const uint32_t before = media_.ClockMs();
  const std::vector<uint8_t> payload = media_.Next(datatype);
  if (payload.empty() || !SendInCall(kMediaCode, datatype, payload, media_.ClockMs())) return false;
  // A sender's media sequence moves on by the sound it sent.
  mediaSequence_ += media_.ClockMs() - before;
  return true;
}

bool AdminPeer::HangUp() {
  const std::vector<uint8_t> tag(kFinishedTag, kFinishedTag + sizeof kFinishedTag);
  return SendInCall(kCloseCode, kSignallingDatatype, tag, media_.ClockMs());
}

bool AdminPeer::SendInCall(uint8_t code, uint8_t datatype, const std::vector<uint8_t>& payload,
                           uint32_t proposedNumber) {
  if (callSession_ == 0) return false;
  uint32_t sequence = code == kMediaCode ? mediaSequence_ : sequenceCounter_;
  uint32_t number = proposedNumber;
  const bool sent = SEND_RemoteContact(boundPeerId_, code, datatype, callSession_, sequence, number,
                                       payload.data(), static_cast<uint32_t>(payload.size()), true, false) > 0;
  if (code != kMediaCode) sequenceCounter_ = sequence;
  return sent;
}

void AdminPeer::TakeCallAnswer(const job_unit_context& job) {
  uint32_t peerId = 0;
  std::string userName, fullName, sessionText;
  if (Builder().ProcessIncomSessionResponse(job.data_buffer, static_cast<int32_t>(job.length), Contacts(), peerId,
                                            userName, fullName, sessionText) > 0) {
    callSession_ = job.session_ssrc;
  }
}

void AdminPeer::Step() {
  std::list<job_unit_context> work = TakeIncoming();
  for (job_unit_context& job : work) Take(job);
  if (StopFlag()) return;
  const int64_t now = Now();
  RemoveBadHosts(now);
  RunPeriodicTasks(now);
}

void AdminPeer::Take(job_unit_context& job) {
  if (IsInternalPost(job)) {
    RouteMessage(job);
    return;
  }
  // The answer travels in its envelope, not under the sender's cipher.
  if (job.message_code == kAcceptanceCode && callSession_ == 0) TakeCallAnswer(job);
  const ReceivedMessage message = Read(job);
  if (IsHandshakeCode(job.message_code)) {
    RouteMessage(job);
    if (job.message_code == BINDING_ANSWER) {
      CloudUser* peer = FindCloudUser(job.Sender_ID);
      if (peer != nullptr && !peer->endpoints.empty()) boundPeerId_ = job.Sender_ID;
    }
  } else {
    std::free(job.data_buffer);
    job.data_buffer = nullptr;
  }
  if (observer_) observer_(message);
}

ReceivedMessage AdminPeer::Read(job_unit_context& job) {
  ReceivedMessage message;
  message.code = job.message_code;
  message.senderId = job.Sender_ID;
  message.session = job.session_ssrc;
  message.address = job.Str;
  message.port = job.remote_port;
  message.length = job.length;
  message.handshake = IsHandshakeCode(job.message_code);
  if (message.handshake) return message;
  if (IsSentInTheClear(job.message_code)) {
    message.text = TextUpToNul(job);
    return message;
  }
  CloudUser* sender = FindCloudUser(job.Sender_ID);
  if (sender == nullptr || !sender->session || !GetMessageFromRemoteObj(sender->session.get(), job, true)) {
    return message;
  }
  AcceptMessageNumber(*sender->session, job);
  message.decrypted = true;
  message.text = TextUpToNul(job);
  return message;
}
