#include "agent/ClientCoreAgent.h"

#include <algorithm>
#include <thread>

#include "agent/records/NetworkSession.h"
#include "common/base/Log.h"
#include "common/base/SecondsClock.h"

namespace {

constexpr const char* kRefreshedEndpointType = "35";
constexpr uint8_t kSignallingDatatype = 2;
// A best link whose address is shorter than this is no usable link.
constexpr size_t kShortestLinkAddress = 7;

}  // namespace

ClientCoreAgent::ClientCoreAgent(AgentApplicationCallback callback, void* context, const std::string& logPath)
    : CoreAgent(callback, context, logPath), now_(NowSeconds),
      pause_([](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }),
      workerPool_(std::make_unique<WorkerPool>(SharedLogPath())) {
  StartCheckTimes(now_());
}

ClientCoreAgent::~ClientCoreAgent() {
  workerPool_.reset();
  Clean(true);
  ClearContacts(contacts_);
  ClearIndexables(monitorTargets_);
}

int ClientCoreAgent::Initialize(const std::string& name, int value) {
  StartCheckTimes(now_());
  platformTag_ = "osx";
  return CoreAgent::Create(name + "|" + platformTag_, true, value) ? 1 : 0;
}

void ClientCoreAgent::StartCheckTimes(int64_t now) {
  hostRegistrationTime_ = now;
  taskTime_ = now;
  recordCheckTime_ = now;
  relayerCheckTime_ = now;
  badHostTime_ = now;
}

void ClientCoreAgent::StopNetworkAgentRoutine() {
  if (!StopReceivers()) return;
  LogToFile("a+", LogPath(), "NetworkAgentRoutine EXIT!!!!!   ");
  // The manager loop ends on the flag, asleep or not.
  SignalArrival();
}

void ClientCoreAgent::ClearContactTable() { ClearContacts(contacts_); }

NetworkContact* ClientCoreAgent::FindContact(uint32_t numericId) {
  const auto entry = contacts_.find(numericId);
  return entry == contacts_.end() ? nullptr : static_cast<NetworkContact*>(entry->second);
}

int ClientCoreAgent::CountLiveSessions(uint32_t contactId, NetworkContact& contact) {
  for (auto entry = contact.sessions.begin(); entry != contact.sessions.end();) {
    auto* session = static_cast<NetworkSession*>(entry->second);
    if (session != nullptr && !session->IsExpired()) {
      ++entry;
      continue;
    }
    if (session != nullptr && sessionExpiry_) sessionExpiry_(contactId, *session);
    delete session;
    entry = contact.sessions.erase(entry);
  }
  return static_cast<int>(contact.sessions.size());
}

int ClientCoreAgent::GetContactSessionCount(uint32_t numericId) {
  NetworkContact* contact = FindContact(numericId);
  return contact == nullptr ? 0 : CountLiveSessions(numericId, *contact);
}

int ClientCoreAgent::GetActiveSessionCount() {
  int count = 0;
  for (auto& entry : contacts_)
    if (entry.second != nullptr) count += CountLiveSessions(entry.first, *static_cast<NetworkContact*>(entry.second));
  return count;
}

int ClientCoreAgent::GetSessionEntryCount() {
  int count = 0;
  for (auto& entry : contacts_) {
    auto* contact = static_cast<NetworkContact*>(entry.second);
    if (contact == nullptr) continue;
    PurgeExpiredIndexables(contact->sessionRequests);
    count += static_cast<int>(contact->sessionRequests.size()) + CountLiveSessions(entry.first, *contact);
  }
  return count;
}

job_unit_context ClientCoreAgent::OwnAppJob(uint8_t code, uint8_t datatype, bool abort) const {
  job_unit_context job;
  job.message_code = code;
  job.datatype = datatype;
  job.abort = abort;
  job.Sender_ID = GetMyNumericID();
  job.Receiver_ID = GetMyNumericID();
  job.session_ssrc = SessionSSRC();
  job.created = now_();
  return job;
}

void ClientCoreAgent::PostAppMessage(uint8_t code, const std::string& text, bool abort) {
  job_unit_context job = OwnAppJob(code, kSignallingDatatype, abort);
  job.message_text = text;
  callback_(0, &job, context_);
}

void ClientCoreAgent::ConnectToUserHosts(const std::string& userName, uint32_t numericId) {
  if (userName.size() < 2) return;
  auto user = std::make_unique<UserContactInfos>();
  user->UserName = userName;
  user->UserNumericID = numericId;
  StartWorkerTask(WTASK_REQUEST_USER_HOST_LIST, std::move(user), "", "", 0, 0, 0, 0);
}

bool ClientCoreAgent::RefreshUDPEndpoint(CloudUser* peer, const std::string& ip, uint16_t port, bool force) {
  if (peer == nullptr) return false;
  RemoveHostsByEndpoint(peer->endpoints, ip, port);
  if (AddOrTouchHost(peer->endpoints, kRefreshedEndpointType, peer->numericUserID, "", ip, port, "", "", "", 0))
    UpdateContactBestLink(peer->numericUserID, peer, force, "", 0);
  peer->Touch();
  MarkKnownSendersChanged();
  return true;
}

void ClientCoreAgent::ForgetUDPEndpoint(const std::string& ip, uint16_t port) {
  CoreAgent::ForgetUDPEndpoint(ip, port);
  MarkKnownSendersChanged();
  for (auto& entry : CloudUsers()) {
    auto* peer = static_cast<CloudUser*>(entry.second);
    UpdateContactBestLink(peer->numericUserID, peer, false, ip, port);
  }
}

void ClientCoreAgent::UpdateContactBestLink(uint32_t numericId, CloudUser* peer, bool force, const std::string& ip,
                                            uint16_t port) {
  if (peer == nullptr) return;
  const HostDataSet candidate = peer->endpoints.empty() ? HostDataSet() : peer->endpoints.back();
  std::string change;
  if (force) {
    MsgBuilder::SetContactBestUDPLink(contacts_, numericId, &candidate, change);
  } else {
    HostDataSet current;
    MsgBuilder::GetContactBestLink(contacts_, numericId, &current);
    const bool wasThisLink = current.HostIP == ip && current.HostPort == port;
    if (wasThisLink || current.HostIP.size() < kShortestLinkAddress)
      MsgBuilder::SetContactBestUDPLink(contacts_, numericId, &candidate, change);
  }
  if (!change.empty()) LogToFile("a+", LogPath(), " %s ", change.c_str());
}

// Without `recordersOnly` every owner counts and the last one is returned.
// With it the first recorder owner is counted and returned at once; when no
// recorder owns the endpoint the last other owner comes back, counted 0.
CloudUser* ClientCoreAgent::FindCloudUserByEndpoint(const std::string& ip, uint16_t port, int& count,
                                                    bool recordersOnly) {
  count = 0;
  CloudUser* owner = nullptr;
  for (auto entry = CloudUsers().begin(); entry != CloudUsers().end();) {
    auto* peer = static_cast<CloudUser*>(entry->second);
    if (peer == nullptr) {
      entry = CloudUsers().erase(entry);
      continue;
    }
    ++entry;
    const bool owns = std::any_of(peer->endpoints.begin(), peer->endpoints.end(), [&](const HostDataSet& endpoint) {
      return endpoint.HostIP == ip && endpoint.HostPort == port;
    });
    if (!owns) continue;
    if (recordersOnly && peer->IsRecorder()) {
      count = 1;
      return peer;
    }
    if (!recordersOnly) ++count;
    owner = peer;
  }
  return owner;
}
