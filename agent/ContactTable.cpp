#include "agent/ContactTable.h"

#include <memory>
#include <new>

namespace {

void CopyIdentity(const UserContactInfos& from, UserContactInfos& to) {
  to.UserName = from.UserName;
  to.UserNumericID = from.UserNumericID;
  to.UserFullName = from.UserFullName;
  to.timeStamp = from.timeStamp;
}

}  // namespace

NetworkContact* FindContactByName(const std::string& userName, IndexableMap& contacts) {
  for (const auto& [id, record] : contacts) {
    auto* contact = static_cast<NetworkContact*>(record);
    if (contact != nullptr && contact->contactInfos.UserName == userName) return contact;
  }
  return nullptr;
}

void AddOrUpdateContact(const UserContactInfos* user, IndexableMap& contacts, bool refresh) {
  if (user == nullptr || user->UserNumericID == 0) return;
  const auto existing = contacts.find(user->UserNumericID);
  if (existing != contacts.end() && existing->second != nullptr) {
    if (refresh) CopyIdentity(*user, static_cast<NetworkContact*>(existing->second)->contactInfos);
    return;
  }
  std::unique_ptr<NetworkContact> contact(new (std::nothrow) NetworkContact());
  if (!contact) return;
  CopyIdentity(*user, contact->contactInfos);
  if (AddIndexable(contacts, user->UserNumericID, contact.get())) contact.release();
}
