// The own, relayer and web-service host lists, the peers' endpoints and their
// upkeep, and encrypted sends to a peer's best endpoint.

#include <vector>

#include "agent/CoreAgent.h"
#include "common/base/RecursiveMutex.h"
#include "common/net/DatagramHeader.h"
#include "common/net/SocketHelpers.h"

namespace {
constexpr const char* kHostListLock = " CoreAgent :: Get HostListMutex ";
constexpr const char* kRefreshedEndpointType = "35";
constexpr size_t kShortestAddress = 2;
constexpr uint8_t kSignallingDatatype = 2;
}  // namespace

int CoreAgent::AddMyHost(const std::string& hostType, uint16_t port, const std::string& ip, uint32_t sock) {
  MutexGuard guard(&hostListMutex_, kHostListLock);
  if (!guard.Held()) return -1;
  const size_t before = myHosts_.size();
  std::list<std::string> addresses;
  if (ip.size() < kShortestAddress)
    getAll_IpAdresses(addresses);
  else
    addresses.push_back(ip);
  for (const std::string& address : addresses)
    AddOrTouchHost(myHosts_, hostType, GetMyNumericID(), "", address, port, "", "", "", sock);
  return static_cast<int>(myHosts_.size() - before);
}

void CoreAgent::CopyMyHosts(HostList& out) {
  MutexGuard guard(&hostListMutex_, kHostListLock);
  if (guard.Held() && &out != &myHosts_) out = myHosts_;
}

void CoreAgent::AddRelayerHost(const std::string& hostType, uint32_t numericId, const std::string& mac,
                               const std::string& ip, uint16_t port, const std::string& publicKey,
                               const std::string& fogKey) {
  MutexGuard guard(&hostListMutex_, kHostListLock);
  if (guard.Held()) AddOrTouchHost(relayerHosts_, hostType, numericId, mac, ip, port, publicKey, fogKey, "", 0);
  MarkKnownSendersChanged();
}

HostList CoreAgent::CopyRelayerHosts() {
  MutexGuard guard(&hostListMutex_, kHostListLock);
  return guard.Held() ? relayerHosts_ : HostList();
}

void CoreAgent::AddWebServiceHost(const std::string& hostType, uint32_t numericId, const std::string& mac,
                                  const std::string& ip, uint16_t port, const std::string& publicKey,
                                  const std::string& fogKey, const std::string& resourcePath) {
  MutexGuard guard(&hostListMutex_, kHostListLock);
  if (guard.Held()) builder_.AddWebServiceHost(hostType, numericId, mac, ip, port, publicKey, fogKey, resourcePath);
  MarkKnownSendersChanged();
}

void CoreAgent::RemoveDeadUDPConnections(int64_t now, CloudUser* peer) {
  if (peer == nullptr) return;
  peer->endpoints.remove_if(
      [now](const HostDataSet& endpoint) { return now - endpoint.lastActivity >= kDeadEndpointSeconds; });
}

bool CoreAgent::RefreshUDPEndpoint(CloudUser* peer, const std::string& ip, uint16_t port, bool /*force*/) {
  if (peer == nullptr) return false;
  RemoveHostsByEndpoint(peer->endpoints, ip, port);
  AddOrTouchHost(peer->endpoints, kRefreshedEndpointType, peer->numericUserID, "", ip, port, "", "", "", 0);
  peer->Touch();
  return true;
}

void CoreAgent::ForgetUDPEndpoint(const std::string& ip, uint16_t port) {
  for (auto entry = cloudUsers_.begin(); entry != cloudUsers_.end();) {
    if (entry->second == nullptr) {
      entry = cloudUsers_.erase(entry);
      continue;
    }
    RemoveHostsByEndpoint(static_cast<CloudUser*>(entry->second)->endpoints, ip, port);
    ++entry;
  }
  MutexGuard guard(&hostListMutex_, kHostListLock);
  if (guard.Held()) RemoveHostsByEndpoint(myHosts_, ip, port);
}

void CoreAgent::KeepEndpointAlive(const job_unit_context& job, int64_t now) {
  if (job.opened != OpenedPayload::kPeerCipher && job.opened != OpenedPayload::kCallSession) return;
  CloudUser* peer = FindCloudUser(job.Sender_ID);
  if (peer == nullptr) return;
  for (HostDataSet& endpoint : peer->endpoints) {
    if (endpoint.HostIP != job.Str || endpoint.HostPort != job.remote_port) continue;
    endpoint.lastActivity = now;
    peer->lastActivity = now;
  }
}

bool CoreAgent::IsBadHost(int64_t now, const CloudUser* peer) const {
  return peer != nullptr && peer->endpoints.empty() && now - peer->lastActivity > kBadHostSeconds;
}

bool CoreAgent::SendToHost(CloudUser* peer, uint8_t code, const uint8_t* payload, uint32_t length, bool encrypt,
                           uint32_t session, bool fragment) {
  if (peer == nullptr || !peer->session || !peer->session->ready || peer->endpoints.empty()) return false;
  const HostDataSet best = peer->endpoints.back();
  if (best.HostPort == 0 || payload == nullptr || length == 0) return false;
  std::vector<uint8_t> encrypted;
  const uint8_t* data = payload;
  uint32_t number = 0;
  if (encrypt) {
    if (!EncryptForPeer(*peer, payload, length, encrypted, number)) return false;
    data = encrypted.data();
  }
  const int64_t sent = SendAppDatagramPack(kSendToPeer, best.HostIP, best.HostPort, code, kSignallingDatatype,
                                           peer->numericUserID, session != 0 ? session : sessionSsrc_,
                                           sequenceCounter_, encrypt ? number : groupCounter_, data, length,
                                           fragment);
  return sent > 0;
}

bool CoreAgent::EncryptForPeer(CloudUser& peer, const uint8_t* payload, uint32_t length, std::vector<uint8_t>& out,
                               uint32_t& number) {
  if (!peer.session || !peer.session->ready || payload == nullptr || length == 0) return false;
  // An encrypted message carries the number of its keystream as its group
  // number, which the receiver decrypts under. The session hands it out from
  // the agent's counter, which then moves past it: the agent's numbers rise
  // over its whole identity, so a cipher rebuilt for a key used before
  // cannot repeat one.
  number = peer.session->NextMessageNumber(groupCounter_);
  if (number == 0) return false;
  try {
    out.resize(length);
  } catch (...) {
    return false;
  }
  if (!peer.Crypt(payload, number, length, out.data())) return false;
  groupCounter_ = NextCounterValue(number);
  return true;
}

CloudUser* CoreAgent::FindCloudUserByName(const std::string& userName) {
  for (auto entry = cloudUsers_.begin(); entry != cloudUsers_.end();) {
    auto* peer = static_cast<CloudUser*>(entry->second);
    if (peer == nullptr) {
      entry = cloudUsers_.erase(entry);
      continue;
    }
    if (peer->exchange.certificate.UserName == userName) return peer;
    ++entry;
  }
  return nullptr;
}
