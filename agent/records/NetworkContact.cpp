#include "agent/records/NetworkContact.h"

#include <openssl/crypto.h>

NetworkContact::~NetworkContact() {
  ClearIndexables(sessionRequests);
  ClearIndexables(sessions);
  OPENSSL_cleanse(sessionInfos.data(), sessionInfos.size());
}

void ClearContacts(IndexableMap& contacts) { ClearIndexables(contacts); }
