// Sending one message to a contact's session, to every session of every
// contact, or to the peers.
//
// Encryption is all or nothing: a message that was to be encrypted and cannot
// be is not sent at all, so plaintext never goes out in place of ciphertext.

#include <cstdlib>

#include "agent/ClientCoreAgent.h"
#include "agent/MsgBuilder.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "common/base/Log.h"
#include "common/base/MallocBytes.h"
#include "common/net/DatagramHeader.h"

namespace {

// A contact's link is usable from this many address characters on.
constexpr size_t kShortestLinkAddress = 7;
// Every session is filed with this kind.
constexpr int kFiledSessionKind = 0;
// Messages above one datagram go in fragments.
constexpr bool kFragment = true;

NetworkSession* FindSession(NetworkContact& contact, uint32_t sessionId) {
  const auto entry = contact.sessions.find(sessionId);
  return entry == contact.sessions.end() ? nullptr : static_cast<NetworkSession*>(entry->second);
}

// Encrypts `data` into `out` under the session with the number that the
// session hands out for `proposed`. That number, or 0 when the session cannot
// encrypt (cipher not ready, numbers used up).
uint32_t EncryptForSession(NetworkSession& session, uint32_t proposed, const uint8_t* data, uint32_t length,
                           uint8_t* out) {
  if (!session.ready) return 0;
  const uint32_t messageNumber = session.NextMessageNumber(proposed);
  if (messageNumber == 0 || !session.Crypt(data, messageNumber, length, out)) return 0;
  return messageNumber;
}

int32_t ClampResult(int64_t result) {
  return result > INT32_MAX ? INT32_MAX : static_cast<int32_t>(result);
}

}  // namespace

int32_t ClientCoreAgent::SEND_RemoteContact(uint32_t destinationId, uint8_t code, uint8_t datatype,
                                            uint32_t sessionId, uint32_t& sequenceCounter, uint32_t& messageCounter,
                                            const uint8_t* data, uint32_t length, bool encrypt, bool log) {
  HostDataSet link;
  NetworkContact* contact = MsgBuilder::GetContactBestLink(contacts_, destinationId, &link);
  if (contact == nullptr || link.HostIP.size() < kShortestLinkAddress || link.HostPort == 0) {
    LogToFile("a+", LogPath(), "  ---FAILURE:::ERROR      SEND_RemoteContact :: Local=%u ----- _receiver_id =%u------ ",
              GetMyNumericID(), destinationId);
    return 0;
  }
  int64_t result = 0;
  if (encrypt) {
    NetworkSession* session = FindSession(*contact, sessionId);
    MallocBytes encrypted(static_cast<uint8_t*>(std::malloc(length)));
    uint32_t messageNumber = 0;
    if (session != nullptr && encrypted) {
      messageNumber = EncryptForSession(*session, messageCounter, data, length, encrypted.get());
    }
    if (messageNumber == 0) {
      LogToFile("a+", LogPath(),
                "  ---FAILURE:::ERROR      SEND_RemoteContact :: Local=%u ----- _receiver_id =%u------ "
                "session=%u cannot encrypt: nothing sent ",
                GetMyNumericID(), destinationId, sessionId);
      return 0;
    }
    result = SendAppDatagramPack(kSendToPeer, link.HostIP, link.HostPort, code, datatype, destinationId, sessionId,
                                 sequenceCounter, messageNumber, encrypted.get(), length, kFragment);
    messageCounter = NextCounterValue(messageCounter);
  } else {
    result = SendAppDatagramPack(kSendToPeer, link.HostIP, link.HostPort, code, datatype, destinationId, sessionId,
                                 sequenceCounter, messageCounter, data, length, kFragment);
  }
  if (log) {
    LogToFile("a+", LogPath(), "  SEND_RemoteContact [%u] sender=%u -- dest=%u -- IP=%s -- size=%d ", code,
              GetMyNumericID(), destinationId, link.HostIP.c_str(), ClampResult(result));
  }
  return ClampResult(result);
}

int32_t ClientCoreAgent::SendToAllContactSessions(uint8_t code, uint8_t datatype, uint32_t& sequenceCounter,
                                                  uint32_t& messageCounter, const uint8_t* data, uint32_t length,
                                                  int sessionKind) {
  if (sessionKind != kFiledSessionKind || data == nullptr || length == 0) return 0;
  MallocBytes encrypted(static_cast<uint8_t*>(std::malloc(length)));
  if (!encrypted) return -1;
  const uint32_t firstSequence = sequenceCounter;
  const uint32_t proposedNumber = messageCounter;
  int64_t result = 0;
  for (auto& [contactId, record] : contacts_) {
    if (record == nullptr) continue;
    auto& contact = *static_cast<NetworkContact*>(record);
    uint32_t sequence = firstSequence;
    uint32_t group = proposedNumber;
    for (auto& [sessionId, sessionRecord] : contact.sessions) {
      if (sessionRecord == nullptr) continue;
      uint32_t messageNumber = EncryptForSession(*static_cast<NetworkSession*>(sessionRecord), proposedNumber,
                                                 data, length, encrypted.get());
      if (messageNumber == 0) continue;
      result = SendAppDatagramPack(kSendToPeer, contact.endpoint.HostIP, contact.endpoint.HostPort, code, datatype,
                                   contactId, sessionId, sequence, messageNumber, encrypted.get(), length, kFragment);
      group = NextCounterValue(group);
    }
    sequenceCounter = sequence;
    messageCounter = group;
  }
  return ClampResult(result);
}

void ClientCoreAgent::SendToPeers(uint8_t code, const uint8_t* data, uint32_t length, bool includeRecorders,
                                  bool recordersOnly) {
  for (auto& entry : CloudUsers()) {
    auto* peer = static_cast<CloudUser*>(entry.second);
    if (peer == nullptr) continue;
    const bool wanted = includeRecorders ? (!recordersOnly || peer->IsRecorder()) : !peer->IsRecorder();
    if (wanted) SendToHost(peer, code, data, length, true, 0, kFragment);
  }
}
