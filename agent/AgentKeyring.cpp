#include "agent/AgentKeyring.h"

#include "agent/ClientCoreAgent.h"
#include "agent/MsgBuilder.h"
#include "agent/records/NetworkContact.h"

namespace {

// An address text shorter than this names no endpoint.
constexpr size_t kShortestAddress = 7;

bool IsAt(const HostDataSet& host, const std::string& ip, uint16_t port) {
  return host.HostPort == port && host.HostIP == ip;
}

NetworkContact* ContactOf(IndexableMap& contacts, uint32_t id) {
  const auto entry = contacts.find(id);
  return entry == contacts.end() ? nullptr : static_cast<NetworkContact*>(entry->second);
}

bool HasLink(const NetworkContact* contact) {
  return contact != nullptr && contact->endpoint.HostIP.size() >= kShortestAddress && contact->endpoint.HostPort != 0;
}

}  // namespace

NetworkSession* AgentKeyring::PeerCipher(uint32_t peerId) {
  CloudUser* peer = agent_.FindCloudUser(peerId);
  return peer == nullptr ? nullptr : peer->session.get();
}

NetworkSession* AgentKeyring::CallSession(uint32_t peerId, uint32_t sessionId) {
  return MsgBuilder::FindContactSession(agent_.Contacts(), peerId, sessionId);
}

NetworkSession* AgentKeyring::MonitoredSession(uint32_t senderId, uint32_t receiverId, uint32_t sessionId) {
  // Either party of the monitored call may be the target; the session is
  // filed under the other party among the target's contacts.
  for (const auto& [target, other] : {std::pair{senderId, receiverId}, std::pair{receiverId, senderId}}) {
    const auto entry = agent_.MonitorTargets().find(target);
    if (entry == agent_.MonitorTargets().end() || entry->second == nullptr) continue;
    auto* user = static_cast<CloudUser*>(entry->second);
    if (NetworkSession* session = MsgBuilder::FindContactSession(user->contacts, other, sessionId)) return session;
  }
  return nullptr;
}

bool AgentKeyring::IsBound(uint32_t peerId) {
  const CloudUser* peer = agent_.FindCloudUser(peerId);
  return (peer != nullptr && !peer->endpoints.empty()) || HasLink(ContactOf(agent_.Contacts(), peerId));
}

bool AgentKeyring::IsBoundAt(uint32_t peerId, const std::string& ip, uint16_t port) {
  if (const CloudUser* peer = agent_.FindCloudUser(peerId)) {
    for (const HostDataSet& host : peer->endpoints)
      if (IsAt(host, ip, port)) return true;
  }
  const NetworkContact* contact = ContactOf(agent_.Contacts(), peerId);
  return HasLink(contact) && IsAt(contact->endpoint, ip, port);
}

bool AgentKeyring::IsRelay(const std::string& ip, uint16_t port) {
  for (const HostDataSet& host : agent_.CopyRelayerHosts())
    if (IsAt(host, ip, port)) return true;
  return false;
}

std::set<DatagramSource> AgentKeyring::BoundSources() {
  std::set<DatagramSource> sources;
  for (const auto& entry : agent_.CloudUsers()) {
    if (entry.second == nullptr) continue;
    for (const HostDataSet& host : static_cast<const CloudUser*>(entry.second)->endpoints)
      sources.insert(DatagramSource{host.HostIP, host.HostPort});
  }
  for (const auto& entry : agent_.Contacts()) {
    const auto* contact = static_cast<const NetworkContact*>(entry.second);
    if (HasLink(contact)) sources.insert(DatagramSource{contact->endpoint.HostIP, contact->endpoint.HostPort});
  }
  for (const HostDataSet& host : agent_.CopyRelayerHosts()) sources.insert(DatagramSource{host.HostIP, host.HostPort});
  return sources;
}

std::string AgentKeyring::OwnTrafficKey() { return agent_.Builder().MyCertificate().FogKey; }
