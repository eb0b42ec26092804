#pragma once
// The contact table: the users this client calls through the web service,
// NetworkContact records filed by numeric user id. It belongs to the manager
// thread; nothing here locks.

#include <string>

#include "agent/records/NetworkContact.h"
#include "agent/records/UserContactInfos.h"
#include "common/base/Indexable.h"

// The first contact in id order whose user name equals `userName` exactly.
NetworkContact* FindContactByName(const std::string& userName, IndexableMap& contacts);

// Files a new contact for the user; an existing one takes the user's identity
// only when `refresh` is set. A null user or id 0 does nothing.
void AddOrUpdateContact(const UserContactInfos* user, IndexableMap& contacts, bool refresh);
