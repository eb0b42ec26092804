// The best UDP endpoint of each contact.

#include "agent/MsgBuilder.h"
#include "agent/RecordDumps.h"
#include "agent/records/NetworkContact.h"

namespace {

// An endpoint whose address has more than this many characters is usable.
constexpr size_t kShortestUsableAddress = 5;

}  // namespace

void MsgBuilder::SetContactBestUDPLink(IndexableMap& contacts, uint32_t numericId, const HostDataSet* host,
                                       std::string& logText) {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, numericId, found);
  if (host == nullptr || contact == nullptr) return;
  if (host->HostPort != contact->endpoint.HostPort || host->HostIP != contact->endpoint.HostIP) {
    logText += "\n SETTING BEST UDP LINK : \n";
    DumpHostInfos(*host, logText);
  }
  if (host->HostPort != 0) contact->endpoint = *host;
}

NetworkContact* MsgBuilder::GetContactBestLink(IndexableMap& contacts, uint32_t numericId, HostDataSet* out) {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, numericId, found);
  if (out == nullptr || contact == nullptr) return nullptr;
  *out = contact->endpoint;
  return out->HostIP.size() > kShortestUsableAddress || out->HostPort != 0 ? contact : nullptr;
}
