// libFuzzer target for the documents of a call's key exchange: the request
// (131) that the callee opens, and the accepting (133) and refusing (135)
// responses that the caller checks against its pending request. Two users
// certified by one service key play caller and callee; their genuine
// documents are made once.
//
// Input: one byte of settings, then edit operations.
// Settings: bits 0-1 the document: 0 the request, 1 the accepting response,
// 2 the refusing response, 3 the rest of the input as the received envelope
// itself (for the callee; with bit 2 for the caller). Bit 2: the sender
// signs the edited document anew (otherwise it keeps the genuine signature).
// Bit 3: the genuine document arrives first. Bit 4: the callee's user
// declines.
// Operations: one byte, its low nibble naming a child of the document in
// order, its high nibble the kind: 0 replaces the child's text (a length
// byte, then the text); 1 moves its end (a signed byte: that many characters
// of the next child join it, or of its own go to the next); 2 and above
// insert into the printed document (two offset bytes, a length byte, the
// bytes).
// The edited document is wrapped for its addressee and handed to the handler
// that the controller calls, on a prepared contact table.
//
// Invariants:
// - a refused document changes nothing: neither the addressee's contact
//   table (contacts, pending requests, sessions, session texts) nor the
//   callee's memory of answered requests, and the user is not asked; a
//   declined request leaves the callee's contact table as it was;
// - an accepted request opens the session under the secret that the caller
//   sealed; an accepted response opens the session of the pending request;
// - the user is asked only for a request that names the callee's own id;
// - each request that the caller signed is answered once: another with the
//   same IV bytes is refused.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent/ContactTable.h"
#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/xml/XmlDataParser.h"
#include "fuzz/CertifiedIdentity.h"
#include "fuzz/InvariantCheck.h"

namespace {

constexpr uint32_t kCallerId = 1001;
constexpr uint32_t kCalleeId = 2002;
constexpr uint32_t kSession = 4242;

using Children = std::vector<std::pair<std::string, std::string>>;

Children ChildrenOf(const std::string& document, const char* root) {
  XmlDataParser parser;
  parser.Parse(document);
  DataSetList sets;
  Children children;
  if (parser.CollectDataSets({root}, sets, false) && !sets.empty()) {
    for (const DataSetItem& item : sets.front().items) children.emplace_back(item.Name, item.TextValue);
  }
  return children;
}

std::string Printed(const std::string& genuine, const char* root, const Children& children) {
  XmlDataParser parser;
  parser.Parse(genuine);
  parser.ClearRootChildren();
  for (const auto& [name, value] : children) parser.AddElement({root}, name, value);
  std::string document;
  parser.Print(document);
  return document;
}

std::string ChildText(const Children& children, const std::string& name) {
  for (const auto& [childName, value] : children)
    if (childName == name) return value;
  return std::string();
}

void AddContact(IndexableMap& contacts, const UserCertificate& certificate) {
  UserContactInfos user;
  user.UserName = certificate.UserName;
  user.UserNumericID = static_cast<uint32_t>(std::stoul(certificate.UserNumIDText));
  AddOrUpdateContact(&user, contacts, false);
  MsgBuilder::StoreContactCertificate(contacts, &certificate);
}

std::string Bytes(const MallocBytes& bytes, int length) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length)) : std::string();
}

// Everything that a handled document may change in a contact table, but the
// times of last activity.
std::string Snapshot(const IndexableMap& contacts) {
  std::string text;
  for (const auto& [id, entry] : contacts) {
    const auto* contact = static_cast<const NetworkContact*>(entry);
    text += "contact " + std::to_string(id);
    if (contact == nullptr) continue;
    const UserCertificate& c = contact->certificate;
    for (const std::string* field : {&contact->contactInfos.UserName, &contact->contactInfos.UserFullName,
                                     &c.UserName, &c.FullName, &c.UserNumIDText, &c.UserTypeText,
                                     &c.RSAKeyValueText, &c.UserLogintime, &c.FogKey, &c.Version,
                                     &contact->endpoint.HostIP, &contact->sessionInfos}) {
      text += "|" + *field;
    }
    text += "|" + std::to_string(contact->endpoint.HostPort) + "\n";
    for (const auto& [requestId, record] : contact->sessionRequests) {
      const auto* request = static_cast<const RequestInfos*>(record);
      text += " request " + std::to_string(requestId);
      if (request != nullptr) text += "|" + request->KeyText + "|" + request->IVText + "|" + request->SessionIDText;
      text += "\n";
    }
    for (const auto& [sessionId, record] : contact->sessions) {
      const auto* session = static_cast<const NetworkSession*>(record);
      text += " session " + std::to_string(sessionId);
      if (session != nullptr) {
        text += "|" + std::to_string(session->ready) + "|" + Bytes(session->key, session->keyLength) + "|" +
                Bytes(session->iv, session->ivLength) + "|" + std::to_string(session->TimeLeft);
      }
      text += "\n";
    }
  }
  return text;
}

// The bytes of a Base64 text, NULs included.
std::string Decoded(const std::string& base64) {
  int length = 0;
  const MallocBytes bytes = RSAModule::GetDecodedDatafromBase64(base64, length);
  return Bytes(bytes, length);
}

int asked = 0;
bool declines = false;

bool Confirm(const std::string&, const std::string&, const std::string&, void*) {
  ++asked;
  return !declines;
}

struct World {
  World() : callerKeys("/dev/null"), calleeKeys("/dev/null") {
    caller = Certify(callerKeys, service, kCallerId, "alice", "Alice Archer");
    callee = Certify(calleeKeys, service, kCalleeId, "bob", "Bob Builder");
    AddContact(callerContacts, callee.certificate);
    uint32_t contactId = kCalleeId;
    std::string envelope, errorText;
    if (!callerKeys.CreatePeerSessionRequest(kSessionSuite, callerContacts, contactId, kSession, kSessionRequested,
                                             envelope, errorText) ||
        !RetrieveOnFLYRequestMessage(calleeKeys.OwnKeys(), Received(envelope).data(),
                                     static_cast<int32_t>(envelope.size() + 1), request)) {
      std::abort();
    }
    int found = 0;
    pending = *static_cast<RequestInfos*>(
        MsgBuilder::FindContact(callerContacts, kCalleeId, found)->sessionRequests.at(kSession));
    RequestInfos opened;
    if (!calleeKeys.RetrieveSessionRequestInfos(request, opened, errorText) ||
        !calleeKeys.CreateSessionReply(kSessionAccepted, opened, accepting) ||
        !calleeKeys.CreateSessionReply(kSessionRefused, opened, refusing)) {
      std::abort();
    }
    secret = Decoded(pending.KeyText);
  }

  ~World() {
    ClearContacts(callerContacts);
    ClearContacts(calleeContacts);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static std::vector<uint8_t> Received(const std::string& envelope) {
    std::vector<uint8_t> bytes(envelope.begin(), envelope.end());
    bytes.push_back(0);
    return bytes;
  }

  // Both sides as they stand before the first datagram of the call.
  void Reset() {
    ClearContacts(callerContacts);
    AddContact(callerContacts, callee.certificate);
    int found = 0;
    auto* record = new RequestInfos(pending);
    record->Touch();
    if (!AddIndexable(MsgBuilder::FindContact(callerContacts, kCalleeId, found)->sessionRequests, kSession, record)) {
      std::abort();
    }
    ClearContacts(calleeContacts);
    calleeKeys.ClearLoginIdentity();
    AdoptIdentity(calleeKeys, service, callee);
    asked = 0;
    answeredIVs.clear();
  }

  ServiceKey service;
  MsgBuilder callerKeys;
  MsgBuilder calleeKeys;
  CertifiedIdentity caller;
  CertifiedIdentity callee;
  IndexableMap callerContacts;
  IndexableMap calleeContacts;
  RequestInfos pending;
  std::string secret;
  std::string request;
  std::string accepting;
  std::string refusing;
  std::set<std::string> answeredIVs;
};

std::string Wrapped(const std::string& document, const std::string& recipientKey) {
  RequestInfos wrapping;
  wrapping.suite = kSessionSuite;
  std::string envelope;
  int32_t length = 0;
  if (!CreateOnFLYRequestMessage(recipientKey, wrapping, document, envelope, length)) std::abort();
  return envelope;
}

void ExpectSession(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId, const std::string& secret,
                   const char* what) {
  NetworkSession* session = MsgBuilder::FindContactSession(contacts, contactId, sessionId);
  Check(session != nullptr && session->ready && Bytes(session->key, session->keyLength) == secret, what);
}

// The callee's handling of a received 131.
void DeliverRequest(World& world, const std::vector<uint8_t>& received, const Children* children) {
  const std::string before = Snapshot(world.calleeContacts);
  const size_t seenBefore = world.calleeKeys.SeenRequestCount();
  const int askedBefore = asked;
  std::string sessionIdText, response, errorText;
  UserCertificate caller;
  const int code = world.calleeKeys.ProcessIncomSessionRequest(
      received.data(), static_cast<int32_t>(received.size()), world.calleeContacts, sessionIdText, &caller, response,
      errorText, nullptr, Confirm);
  if (code == -1) {
    Check(Snapshot(world.calleeContacts) == before, "a refused request leaves the contact table");
    Check(world.calleeKeys.SeenRequestCount() == seenBefore, "a refused request leaves the answered requests");
    Check(asked == askedBefore, "a refused request does not ring");
    return;
  }
  if (code == 0) Check(Snapshot(world.calleeContacts) == before, "a declined request leaves the contact table");
  if (children != nullptr && asked != askedBefore) {
    Check(ChildText(*children, "UserNumID") == std::to_string(kCalleeId), "the user is asked for requests to them");
  }
  if (children != nullptr && (code == 0 || code == 1)) {
    Check(world.answeredIVs.insert(Decoded(ChildText(*children, envelope_names::kEncryptedIV))).second,
          "a request is answered once");
  }
  if (code == 1) {
    RequestInfos answered;
    answered.SessionIDText = sessionIdText;
    ExpectSession(world.calleeContacts, kCallerId, answered.GetSessionID(), world.secret,
                  "an accepted request opens the sealed secret's session");
  }
}

// The caller's handling of a received 133 or 135.
void DeliverResponse(World& world, const std::vector<uint8_t>& received) {
  const std::string before = Snapshot(world.callerContacts);
  uint32_t contactId = 0;
  std::string userName, fullName, sessionIdText;
  const int code = world.callerKeys.ProcessIncomSessionResponse(received.data(), static_cast<int32_t>(received.size()),
                                                                world.callerContacts, contactId, userName, fullName,
                                                                sessionIdText);
  if (code != 1) {
    Check(Snapshot(world.callerContacts) == before, "a response that opens no session leaves the contact table");
    return;
  }
  ExpectSession(world.callerContacts, kCalleeId, kSession, world.secret,
                "an accepted response opens the pending request's session");
}

// Applies the operations to the children and the printed document.
std::string Edited(const std::string& genuine, const char* root, const uint8_t* data, size_t size, bool resign,
                   const World& world, Children& children) {
  children = ChildrenOf(genuine, root);
  std::vector<std::pair<size_t, std::string>> inserts;
  size_t at = 0;
  while (at < size && !children.empty()) {
    const uint8_t op = data[at++];
    const size_t index = (op & 0x0F) % children.size();
    if ((op >> 4) == 0 && at < size) {
      const size_t wanted = data[at++];
      const size_t length = std::min(wanted, size - at);
      children[index].second.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    } else if ((op >> 4) == 1 && at < size && index + 1 < children.size()) {
      const int shift = static_cast<int8_t>(data[at++]);
      std::string& mine = children[index].second;
      std::string& next = children[index + 1].second;
      if (shift > 0) {
        const size_t n = std::min<size_t>(shift, next.size());
        mine += next.substr(0, n);
        next.erase(0, n);
      } else {
        const size_t n = std::min<size_t>(-shift, mine.size());
        next.insert(0, mine.substr(mine.size() - n));
        mine.erase(mine.size() - n);
      }
    } else if ((op >> 4) >= 2 && at + 3 <= size) {
      const size_t offset = (data[at] << 8) | data[at + 1];
      const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
      inserts.emplace_back(offset, std::string(reinterpret_cast<const char*>(data + at + 3), length));
      at += 3 + length;
    } else {
      break;
    }
  }
  if (resign) {
    std::string signature;
    if (std::string(root) == "Request") {
      RequestInfos record;
      record.CertficateProof = ChildText(children, "CertficateProof");
      record.UserNumIDText = ChildText(children, "UserNumID");
      record.SessionIDText = ChildText(children, "SessionID");
      record.suite = ChildText(children, envelope_names::kSuite);
      record.IVText = ChildText(children, envelope_names::kEncryptedIV);
      record.KeyText = ChildText(children, "Key");
      record.ExtraInfosText = ChildText(children, "ExtraInfos");
      RSAModule::SignData(world.callerKeys.OwnKeys(), PeerRequestSignedText(record), signature);
    } else {
      RSAModule::SignData(world.calleeKeys.OwnKeys(),
                          PeerResponseSignedText(ChildText(children, "Status"), ChildText(children, "SessionID"),
                                                 ChildText(children, "Key"), ChildText(children, "UserNumID"),
                                                 world.pending.KeyText),
                          signature);
    }
    for (auto& [name, value] : children)
      if (name == envelope_names::kCheckDigest) value = signature;
  }
  std::string document = Printed(genuine, root, children);
  for (const auto& [offset, bytes] : inserts) document.insert(offset % (document.size() + 1), bytes);
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1) return 0;
  world.Reset();
  const uint8_t settings = data[0];
  const int kind = settings & 3;
  declines = (settings & 0x10) != 0;
  if (kind == 3) {
    const std::vector<uint8_t> received(data + 1, data + size);
    if ((settings & 4) == 0) {
      DeliverRequest(world, received, nullptr);
    } else {
      DeliverResponse(world, received);
    }
    return 0;
  }
  const bool request = kind == 0;
  const std::string& genuine = request ? world.request : kind == 1 ? world.accepting : world.refusing;
  const char* root = request ? "Request" : "Response";
  const std::string& addressee = request ? world.callee.certificate.RSAKeyValueText
                                         : world.caller.certificate.RSAKeyValueText;
  const Children genuineChildren = ChildrenOf(genuine, root);
  Children children;
  const std::string document = Edited(genuine, root, data + 1, size - 1, (settings & 4) != 0, world, children);
  std::vector<std::pair<std::string, const Children*>> deliveries;
  if (settings & 8) deliveries.emplace_back(genuine, &genuineChildren);
  deliveries.emplace_back(document, &children);
  for (const auto& [text, sent] : deliveries) {
    const std::vector<uint8_t> received = World::Received(Wrapped(text, addressee));
    if (request) {
      DeliverRequest(world, received, sent);
    } else {
      DeliverResponse(world, received);
    }
  }
  return 0;
}
