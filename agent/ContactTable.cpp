#include "agent/ContactTable.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/HeldRecordBytes.h"
#include "common/base/Log.h"

namespace {

// A map node with its key and pointer.
constexpr size_t kEntryBytes = 64;

void CopyIdentity(const UserContactInfos& from, UserContactInfos& to) {
  to.UserName = from.UserName;
  to.UserNumericID = from.UserNumericID;
  to.UserFullName = from.UserFullName;
  to.timeStamp = from.timeStamp;
}

NetworkContact* ContactOf(const IndexableMap::value_type& entry) { return static_cast<NetworkContact*>(entry.second); }

size_t TextBytes(std::initializer_list<const std::string*> texts) {
  size_t bytes = 0;
  for (const std::string* text : texts) bytes += HeapTextBytes(*text);
  return bytes;
}

// A contact in a call, or linked to its peer's endpoint, must stay.
bool MayGo(const NetworkContact& contact) {
  const bool linked = contact.endpoint.HostIP.size() > 5 || contact.endpoint.HostPort != 0;
  return contact.sessions.empty() && contact.sessionRequests.empty() && !linked;
}

struct TableState {
  size_t bytes = 0;
  uint64_t lastNamed = 0;
  IndexableMap::iterator oldestIdle;
};

TableState StateOf(IndexableMap& contacts) {
  TableState state;
  state.oldestIdle = contacts.end();
  for (auto entry = contacts.begin(); entry != contacts.end(); ++entry) {
    const NetworkContact* contact = ContactOf(*entry);
    if (contact == nullptr) continue;
    state.bytes += ContactBytes(*contact);
    state.lastNamed = std::max(state.lastNamed, contact->lastNamed);
    if (MayGo(*contact) &&
        (state.oldestIdle == contacts.end() || contact->lastNamed < ContactOf(*state.oldestIdle)->lastNamed)) {
      state.oldestIdle = entry;
    }
  }
  return state;
}

// Drops the oldest idle contacts until `bytes` more fit; false when the
// contacts that must stay leave no room.
bool MakeRoom(IndexableMap& contacts, uint32_t newId, size_t bytes, const std::string& logPath) {
  for (TableState state = StateOf(contacts);
       contacts.size() >= kMaxContacts || state.bytes + bytes > kMaxContactBytes; state = StateOf(contacts)) {
    if (state.oldestIdle == contacts.end()) {
      LogToFile("a+", logPath,
                " [WARNING] contact table full (%zu contacts, %zu bytes), each in a call or linked: contact %u is "
                "not filed ",
                contacts.size(), state.bytes, newId);
      return false;
    }
    LogToFile("a+", logPath,
              " [WARNING] contact table full (%zu contacts, %zu bytes): dropping contact %u, idle the longest, to "
              "file contact %u ",
              contacts.size(), state.bytes, state.oldestIdle->first, newId);
    delete state.oldestIdle->second;
    contacts.erase(state.oldestIdle);
  }
  return true;
}

}  // namespace

NetworkContact* FindContactByName(const std::string& userName, IndexableMap& contacts) {
  for (const auto& entry : contacts) {
    NetworkContact* contact = ContactOf(entry);
    if (contact != nullptr && contact->contactInfos.UserName == userName) return contact;
  }
  return nullptr;
}

size_t ContactBytes(const NetworkContact& contact) {
  const UserContactInfos& user = contact.contactInfos;
  const HostDataSet& endpoint = contact.endpoint;
  const UserCertificate& certificate = contact.certificate;
  return kEntryBytes + sizeof(NetworkContact) +
         TextBytes({&user.UserName, &user.UserFullName, &endpoint.HostType, &endpoint.HostMAC, &endpoint.HostIP,
                    &endpoint.HttpRessourcePath, &endpoint.PublicKey, &endpoint.FogKey, &certificate.UserName,
                    &certificate.FullName, &certificate.UserNumIDText, &certificate.UserTypeText,
                    &certificate.RSAKeyValueText, &certificate.UserLogintime, &certificate.FogKey,
                    &certificate.language, &certificate.Version, &certificate.UserFeaturesCode, &certificate.vbhMode,
                    &contact.sessionInfos}) +
         contact.sessionRequests.size() * (kEntryBytes + sizeof(RequestInfos)) +
         contact.sessions.size() * (kEntryBytes + sizeof(NetworkSession));
}

void AddOrUpdateContact(const UserContactInfos* user, IndexableMap& contacts, bool refresh,
                        const std::string& logPath) {
  if (user == nullptr || user->UserNumericID == 0) return;
  const auto existing = contacts.find(user->UserNumericID);
  if (existing != contacts.end() && existing->second != nullptr) {
    NetworkContact& contact = *ContactOf(*existing);
    if (refresh) CopyIdentity(*user, contact.contactInfos);
    contact.lastNamed = StateOf(contacts).lastNamed + 1;
    return;
  }
  std::unique_ptr<NetworkContact> contact(new (std::nothrow) NetworkContact());
  if (!contact) return;
  CopyIdentity(*user, contact->contactInfos);
  if (!MakeRoom(contacts, user->UserNumericID, ContactBytes(*contact), logPath)) return;
  contact->lastNamed = StateOf(contacts).lastNamed + 1;
  if (AddIndexable(contacts, user->UserNumericID, contact.get())) contact.release();
}
