#pragma once
// The contact table: the users this client calls through the web service,
// NetworkContact records filed by numeric user id. It belongs to the manager
// thread; nothing here locks.
//
// The page names a new contact with every call request, and a recorder's
// report one for each session it tells of, so the table is bounded by count
// and by what its contacts take in memory. To file a new contact in a full
// table, the contact filed or named longest ago goes first, but never one in
// a call (with a session or a session request) nor one linked to an endpoint
// (whose peer is bound): when every contact is such, the new user is not
// filed. Either writes a log line naming the contacts.

#include <cstddef>
#include <string>

#include "agent/records/NetworkContact.h"
#include "agent/records/UserContactInfos.h"
#include "common/base/Indexable.h"

// A user calls a few dozen contacts in a day, and a monitored user's table
// holds the far users of its sessions: a few hundred is room to spare. A
// contact takes a few kilobytes with its certificate.
inline constexpr size_t kMaxContacts = 512;
inline constexpr size_t kMaxContactBytes = 4u << 20;

// The first contact in id order whose user name equals `userName` exactly.
NetworkContact* FindContactByName(const std::string& userName, IndexableMap& contacts);

// What a contact takes in memory: the record, its table entry, its texts and
// its sessions and session requests.
size_t ContactBytes(const NetworkContact& contact);

// Files a new contact for the user; an existing one takes the user's identity
// only when `refresh` is set, and counts as named again either way. A null
// user or id 0 does nothing. Room is made as told above; `logPath` takes the
// line.
void AddOrUpdateContact(const UserContactInfos* user, IndexableMap& contacts, bool refresh,
                        const std::string& logPath = std::string());
