// The sessions a key exchange opens under each contact: filing, lookup,
// expiry, the recorder's description, and the counter-mode cipher of the
// call's messages.

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "agent/MsgBuilder.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/base/TextHelpers.h"

namespace {

NetworkSession* SessionOf(NetworkContact* contact, uint32_t sessionId) {
  if (contact == nullptr) return nullptr;
  const auto entry = contact->sessions.find(sessionId);
  return entry == contact->sessions.end() ? nullptr : static_cast<NetworkSession*>(entry->second);
}

std::string Base64Of(const MallocBytes& bytes, int length) {
  std::string text;
  if (bytes && length > 0) Base64EncodeToString(bytes.get(), length, text);
  return text;
}

}  // namespace

NetworkContact* MsgBuilder::FindContact(IndexableMap& contacts, uint32_t contactId, int& code) {
  const auto entry = contacts.find(contactId);
  NetworkContact* contact = entry == contacts.end() ? nullptr : static_cast<NetworkContact*>(entry->second);
  code = contact != nullptr ? 1 : -3;
  return contact;
}

int MsgBuilder::CreateContactSession(uint32_t contactId, RequestInfos& record, IndexableMap& contacts) const {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, contactId, found);
  if (contact == nullptr) return -1;
  const uint32_t sessionId = record.GetSessionID();
  NetworkSession* existing = SessionOf(contact, sessionId);
  if (existing != nullptr && !existing->IsExpired()) return 1;
  std::unique_ptr<NetworkSession> session(new (std::nothrow) NetworkSession(sessionId));
  if (!session) return -1;
  const uint32_t ownId = LeadingDecimal(myCert_.UserNumIDText);
  if (!session->Init(record, ownId, contactId) || !AddIndexable(contact->sessions, sessionId, session.get())) {
    return -7;
  }
  session.release();
  return 1;
}

void MsgBuilder::WriteContactSessionInfos(NetworkContact& contact, const std::string& sessionId,
                                          const std::string& suite, const std::string& iv, const std::string& key,
                                          const std::string& frontEndText, const std::string& timeLeft,
                                          std::string& text) {
  std::string extraInfos;
  BuildExtraInfos(contact.certificate.FullName, timeLeft, frontEndText, extraInfos);
  std::string extraInfosText;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(extraInfos.data()), static_cast<int>(extraInfos.size()),
                       extraInfosText);
  BuildPeerSessionRequest(contact.certificate.UserNumIDText, "voidcrt", sessionId, suite, iv, key, extraInfosText,
                          "voidsig", text);
  OPENSSL_cleanse(contact.sessionInfos.data(), contact.sessionInfos.size());
  contact.sessionInfos = text;
}

void MsgBuilder::UpdateContactSessionInfos(NetworkContact& contact, const NetworkSession& session,
                                           uint32_t timeLeft, const std::string& frontEndText, std::string& text) {
  std::string key = Base64Of(session.key, session.keyLength);
  WriteContactSessionInfos(contact, std::to_string(session.SessionID), session.GetSuiteName(),
                           Base64Of(session.iv, session.ivLength), key, frontEndText, std::to_string(timeLeft), text);
  OPENSSL_cleanse(key.data(), key.size());
}

bool MsgBuilder::CryptWithSession(NetworkSession* session, uint32_t messageNumber, const uint8_t* input,
                                  size_t length, uint8_t* output) {
  return session != nullptr && messageNumber != 0 && session->Crypt(input, messageNumber, length, output);
}

bool MsgBuilder::CryptWithContactSession(NetworkContact* contact, uint32_t sessionId, uint32_t messageNumber,
                                         const uint8_t* input, size_t length, uint8_t* output) {
  return CryptWithSession(SessionOf(contact, sessionId), messageNumber, input, length, output);
}

bool MsgBuilder::TouchContactSessionRequest(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId) {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, contactId, found);
  if (contact == nullptr) return false;
  const auto entry = contact->sessionRequests.find(sessionId);
  if (entry == contact->sessionRequests.end() || entry->second == nullptr) return false;
  entry->second->Touch();
  return true;
}

size_t MsgBuilder::CountContactSessions(IndexableMap& contacts, uint32_t contactId) {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, contactId, found);
  if (contact == nullptr) return 0;
  PurgeExpiredIndexables(contact->sessions);
  return contact->sessions.size();
}

NetworkSession* MsgBuilder::FindContactSession(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId) {
  int found = 0;
  return SessionOf(FindContact(contacts, contactId, found), sessionId);
}

NetworkSession* MsgBuilder::TouchContactSession(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId) {
  NetworkSession* session = FindContactSession(contacts, contactId, sessionId);
  if (session != nullptr) session->Touch();
  return session;
}

NetworkSession* MsgBuilder::FindSessionInContacts(IndexableMap& contacts, uint32_t sessionId) {
  for (auto& [id, record] : contacts) {
    if (NetworkSession* session = SessionOf(static_cast<NetworkContact*>(record), sessionId)) return session;
  }
  return nullptr;
}
