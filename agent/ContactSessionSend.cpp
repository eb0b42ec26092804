#include "agent/ContactSessionSend.h"

#include <cstdlib>

#include "common/base/MallocBytes.h"

int CountSessionEntries(const IndexableMap& contacts) {
  size_t count = 0;
  for (const auto& entry : contacts) {
    const auto* contact = dynamic_cast<const NetworkContact*>(entry.second);
    if (contact != nullptr) count += contact->sessionRequests.size() + contact->sessions.size();
  }
  return static_cast<int>(count);
}

int64_t SendToContactSession(CoreAgent& agent, const NetworkContact& contact, uint32_t contactId,
                             NetworkSession& session, uint8_t code, uint8_t datatype, uint32_t& sequence,
                             uint32_t proposedMessageNumber, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) return -1;
  MallocBytes encrypted(static_cast<uint8_t*>(std::malloc(length)));
  if (!encrypted) return -1;
  uint32_t messageNumber = session.NextMessageNumber(proposedMessageNumber);
  if (messageNumber == 0 || !session.Crypt(data, messageNumber, length, encrypted.get())) return -1;
  return agent.SendAppDatagramPack(CoreAgent::kSendToPeer, contact.endpoint.HostIP, contact.endpoint.HostPort, code,
                                   datatype, contactId, session.SessionID, sequence, messageNumber, encrypted.get(),
                                   length, true);
}
