// A call's key exchange, the response: checked by the caller against its
// pending request.

#include <openssl/crypto.h>

#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/RequestInfos.h"
#include "common/base/TextHelpers.h"

namespace {

// Whether the pending request's callee signed the response over the secret
// the request carried.
bool IsSignedByCallee(const RequestInfos& received, const RequestInfos& pending) {
  const std::string signedText =
      PeerResponseSignedText(received.StatusText, pending.SessionIDText, received.KeyText,
                             pending.certificate.UserNumIDText, pending.KeyText);
  return RSAModule::VerifyDataSignature(pending.certificate.RSAKeyValueText, signedText, received.digest);
}

}  // namespace

RequestInfos* MsgBuilder::ParsePeerSessionResponse(const std::string& document, IndexableMap& contacts,
                                                   RequestInfos& received, std::string& contactText) {
  if (!ParseResponseInfosXml(document, received)) return nullptr;
  int found = 0;
  NetworkContact* contact = FindContact(contacts, LeadingDecimal(received.UserNumIDText), found);
  if (contact == nullptr) return nullptr;
  contactText = contact->contactInfos.UserFullName;
  const auto pending = contact->sessionRequests.find(received.GetSessionID());
  if (pending == contact->sessionRequests.end() || pending->second == nullptr) return nullptr;
  return static_cast<RequestInfos*>(pending->second);
}

bool MsgBuilder::VerifyRefusedSessionResponse(const RequestInfos& received, const RequestInfos& pending) {
  return IsSignedByCallee(received, pending);
}

int MsgBuilder::ProcessIncomSessionResponse(const uint8_t* payload, int32_t length, IndexableMap& contacts,
                                            uint32_t& contactId, std::string& peerUserName,
                                            std::string& peerFullName, std::string& sessionIdText) {
  std::string document;
  if (!RetrieveOnFLYRequestMessage(rsa_, payload, length, document)) return -1;
  RequestInfos received;
  RequestInfos* pending = ParsePeerSessionResponse(document, contacts, received, peerFullName);
  OPENSSL_cleanse(document.data(), document.size());
  if (pending == nullptr) return -1;
  peerUserName = pending->certificate.UserName;
  contactId = LeadingDecimal(pending->certificate.UserNumIDText);
  sessionIdText = pending->SessionIDText;
  if (received.StatusText != kSessionAccepted) return VerifyRefusedSessionResponse(received, *pending) ? -5 : -1;
  if (!IsSignedByCallee(received, *pending) || !TextsEqualInConstantTime(received.KeyText, pending->KeyText)) {
    return -1;
  }
  const int code = CreateContactSession(contactId, *pending, contacts);
  int found = 0;
  if (NetworkContact* contact = FindContact(contacts, contactId, found)) {
    std::string infos;
    WriteContactSessionInfos(*contact, pending->SessionIDText, pending->suite, pending->IVText, pending->KeyText,
                             std::string(), std::string(), infos);
    OPENSSL_cleanse(infos.data(), infos.size());
  }
  return code;
}
