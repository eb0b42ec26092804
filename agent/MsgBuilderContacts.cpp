// The best UDP endpoint of each contact.

#include "agent/MsgBuilder.h"
#include "agent/RecordDumps.h"
#include "agent/records/NetworkContact.h"

namespace {

// An endpoint whose address has more than this many characters is usable.
constexpr size_t kShortestUsableAddress = 5;

NetworkContact* FindContact(IndexableMap& contacts, uint32_t numericId) {
  const auto entry = contacts.find(numericId);
  return entry == contacts.end() ? nullptr : static_cast<NetworkContact*>(entry->second);
}

}  // namespace

void MsgBuilder::SetContactBestUDPLink(IndexableMap& contacts, uint32_t numericId, const HostDataSet* host,
                                       std::string& logText) {
  NetworkContact* contact = FindContact(contacts, numericId);
  if (host == nullptr || contact == nullptr) return;
  if (host->HostPort != contact->endpoint.HostPort || host->HostIP != contact->endpoint.HostIP) {
    logText += "\n SETTING BEST UDP LINK : \n";
    DumpHostInfos(*host, logText);
  }
  if (host->HostPort != 0) contact->endpoint = *host;
}

NetworkContact* MsgBuilder::GetContactBestLink(IndexableMap& contacts, uint32_t numericId, HostDataSet* out) {
  NetworkContact* contact = FindContact(contacts, numericId);
  if (out == nullptr || contact == nullptr) return nullptr;
  *out = contact->endpoint;
  return out->HostIP.size() > kShortestUsableAddress || out->HostPort != 0 ? contact : nullptr;
}
