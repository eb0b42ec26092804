#pragma once
// A contact that this client calls through the web service, filed in the
// contact table by numeric user id.

#include <string>

#include "agent/records/HostDataSet.h"
#include "agent/records/UserCertificate.h"
#include "agent/records/UserContactInfos.h"
#include "common/base/Indexable.h"

class NetworkContact : public Indexable {
 public:
  NetworkContact() = default;
  // Deletes the records of both maps, which the contact owns.
  ~NetworkContact() override;
  NetworkContact(const NetworkContact&) = delete;
  NetworkContact& operator=(const NetworkContact&) = delete;

  bool IsExpired() override { return false; }
  void Touch() override {}

  UserContactInfos contactInfos;
  HostDataSet endpoint;  // the contact's best UDP endpoint
  UserCertificate certificate;
  IndexableMap sessionRequests;  // RequestInfos by session id
  IndexableMap sessions;         // NetworkSession by session id
  std::string sessionInfos;      // the live session for a recorder: holds its key, never logged
  uint64_t lastNamed = 0;        // when it was filed or named again, in its table's own order
};

// Deletes every contact of the table together with the records of its maps.
void ClearContacts(IndexableMap& contacts);
