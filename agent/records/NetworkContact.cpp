#include "agent/records/NetworkContact.h"

NetworkContact::~NetworkContact() {
  ClearIndexables(sessionRequests);
  ClearIndexables(sessions);
}

void ClearContacts(IndexableMap& contacts) { ClearIndexables(contacts); }
