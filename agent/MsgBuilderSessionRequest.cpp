// A call's key exchange, the request: built by the caller, opened, checked
// and answered by the callee.

#include <openssl/crypto.h>

#include <memory>
#include <new>

#include "agent/ContactTable.h"
#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/base/TextHelpers.h"
#include "common/crypto/AESModule.h"
#include "common/crypto/CryptoMsgModule.h"
#include "common/crypto/Cryptographer.h"
#include "common/crypto/SealedSecret.h"

namespace {

// Base64 of `n` fresh random bytes; false when the generator fails.
bool RandomBase64(size_t n, std::string& text) {
  uint8_t bytes[AESModule::kBlockSize];
  if (n > sizeof bytes || !Cryptographer::GenerateRandBytes(bytes, n)) return false;
  const bool encoded = Base64EncodeToString(bytes, static_cast<int>(n), text);
  OPENSSL_cleanse(bytes, sizeof bytes);
  return encoded;
}

// Whether a Base64 key text decodes to exactly `keyLength` bytes.
bool KeyHasLength(const std::string& keyText, int keyLength) {
  int decoded = 0;
  const MallocBytes key = RSAModule::GetDecodedDatafromBase64(keyText, decoded);
  const bool fits = key && keyLength > 0 && decoded == keyLength;
  if (key) OPENSSL_cleanse(key.get(), static_cast<size_t>(decoded));
  return fits;
}

// Wraps a session document for the holder of `recipientKey`; the envelope's
// own one-time key stays in a record of its own.
bool WrapSessionDocument(const std::string& recipientKey, const std::string& document, std::string& envelope) {
  RequestInfos wrapping;
  wrapping.suite = kSessionSuite;
  int32_t length = 0;
  return CreateOnFLYRequestMessage(recipientKey, wrapping, document, envelope, length);
}

}  // namespace

bool MsgBuilder::CreatePeerSessionRequest(const std::string& suite, IndexableMap& contacts, uint32_t& contactId,
                                          uint32_t sessionId, const std::string& frontEndText,
                                          std::string& document, std::string& errorText) {
  int found = 0;
  NetworkContact* contact = FindContact(contacts, contactId, found);
  if (contact == nullptr) {
    errorText += "....NOT IN CONTACT LIST....";
    return false;
  }
  std::unique_ptr<RequestInfos> record(new (std::nothrow) RequestInfos());
  std::string requestDocument;
  if (!record) {
    errorText += "...CreateSessionRequest FAILED  ....";
    return false;
  }
  record->SetSession(sessionId, &contact->certificate, suite);
  if (!CreateSessionRequest(*record, contact->certificate, frontEndText, requestDocument)) {
    errorText += "...CreateSessionRequest FAILED  ....";
    return false;
  }
  std::string envelope;
  if (!WrapSessionDocument(contact->certificate.RSAKeyValueText, requestDocument, envelope)) {
    errorText += "...CreateOnFLYRequestMessage FAILED  ....";
    return false;
  }
  // A request whose record is not kept could never be answered: its secret
  // would be lost.
  if (!AddIndexable(contact->sessionRequests, sessionId, record.get())) {
    errorText += "...SESSION REQUEST ALREADY PENDING  ....";
    return false;
  }
  record.release();
  contactId = contact->contactInfos.UserNumericID;
  document = envelope;
  return true;
}

bool MsgBuilder::CreateSessionRequest(RequestInfos& record, const UserCertificate& other,
                                      const std::string& frontEndText, std::string& document) const {
  if (CryptoMsgModule::KeyLengthOfSuite(record.suite) != kSealedSecretLength) return false;
  uint8_t secret[kSealedSecretLength];
  std::string sealed;
  const bool sealedOk = Generate_Sign_Encrypt_128_bit_secret(rsa_, other.RSAKeyValueText, secret, sealed, true);
  const bool keyOk = sealedOk && Base64EncodeToString(secret, kSealedSecretLength, record.KeyText);
  OPENSSL_cleanse(secret, sizeof secret);
  if (!keyOk || !RandomBase64(AESModule::kBlockSize, record.IVText)) return false;

  std::string extraInfos;
  BuildExtraInfos(other.FullName, std::string(), frontEndText, extraInfos);
  std::string extraInfosText;
  if (!Base64EncodeToString(reinterpret_cast<const uint8_t*>(extraInfos.data()), static_cast<int>(extraInfos.size()),
                            extraInfosText)) {
    return false;
  }
  // The signed text carries the sealed secret; the record keeps the plain one.
  RequestInfos sent;
  sent.CertficateProof = myCertificateText_;
  sent.UserNumIDText = other.UserNumIDText;
  sent.SessionIDText = record.SessionIDText;
  sent.suite = record.suite;
  sent.IVText = record.IVText;
  sent.KeyText = sealed;
  sent.ExtraInfosText = extraInfosText;
  std::string signature;
  RSAModule::SignData(rsa_, PeerRequestSignedText(sent), signature);
  record.ExtraInfosText = extraInfosText;
  BuildPeerSessionRequest(sent.UserNumIDText, sent.CertficateProof, sent.SessionIDText, sent.suite, sent.IVText,
                          sent.KeyText, sent.ExtraInfosText, signature, document);
  return !signature.empty();
}

bool MsgBuilder::RetrieveSessionRequestInfos(const std::string& document, RequestInfos& record,
                                             std::string& errorText) {
  if (!ParseRequestInfosXml(document, record) ||
      !UNPackAndVerifyCertificate(*this, record.CertficateProof, record.certificate)) {
    errorText += "\n FAILURE:::ParseRequestInfosXml && UNPackAndVerifyCertificate \n";
    return false;
  }
  // The signature covers the elements joined without separators, so digits
  // can move between UserNumID and SessionID and still verify: only a request
  // naming exactly the own id pins its session id.
  if (record.UserNumIDText != myCert_.UserNumIDText) {
    errorText += "\n FAILURE:::UserNumID names another user \n";
    return false;
  }
  if (!RSAModule::VerifyDataSignature(record.certificate.RSAKeyValueText, PeerRequestSignedText(record),
                                      record.digest)) {
    errorText += "\n FAILURE:::RSAModule::RSA_SHAVerifyString \n";
    return false;
  }
  constexpr size_t kShortestSealedText = 128;
  if (CryptoMsgModule::KeyLengthOfSuite(record.suite) != kSealedSecretLength ||
      record.KeyText.size() < kShortestSealedText) {
    return false;
  }
  uint8_t secret[kSealedSecretLength];
  bool opened = Decrypt_VerifySignature_Retreive_128_bit_secret(rsa_, record.certificate.RSAKeyValueText,
                                                                record.KeyText, secret);
  if (opened) {
    record.KeyText.clear();
    opened = Base64EncodeToString(secret, kSealedSecretLength, record.KeyText);
  }
  OPENSSL_cleanse(secret, sizeof secret);
  if (!opened) errorText += "\n FAILURE:::MyLocalRsaAgent.Decrypt_VerifySignature_Retreive_128_bit_secret \n";
  return opened;
}

bool MsgBuilder::OpenSessionRequest(const uint8_t* payload, int32_t length, RequestInfos& record,
                                    std::string& errorText) {
  std::string document;
  if (!RetrieveOnFLYRequestMessage(rsa_, payload, length, document)) {
    errorText += "  Error::ProcessIncomSessionRequest::RetrieveOnFLYRequestMessage";
    return false;
  }
  const bool retrieved = RetrieveSessionRequestInfos(document, record, errorText);
  OPENSSL_cleanse(document.data(), document.size());
  if (!retrieved) {
    errorText += "  Error::ProcessIncomSessionRequest::::RetrieveSessionRequestInfos";
    return false;
  }
  // The IV is fresh and signed in every request: a known one marks a copy of
  // a request already answered, which must not ring, open a session or draw
  // an answer again.
  if (!seenRequestIVs_.Remember(record.IVText)) {
    errorText += "  Error::ProcessIncomSessionRequest::RepeatedRequest";
    return false;
  }
  return true;
}

int MsgBuilder::ProcessIncomSessionRequest(const uint8_t* payload, int32_t length, IndexableMap& contacts,
                                           std::string& sessionIdText, UserCertificate* caller,
                                           std::string& response, std::string& errorText, void* controller,
                                           IncomingCallConfirmation confirm) {
  RequestInfos record;
  if (!OpenSessionRequest(payload, length, record, errorText)) return -1;
  if (caller != nullptr) caller->CopyFrom(&record.certificate);

  int code = -1;
  NetworkContact* contact =
      ConfirmCallerContact(record.certificate, contacts, code, &record, controller, confirm, logPath_);
  const std::string status = code == 1 ? kSessionAccepted : kSessionRefused;
  std::string reply;
  if (!CreateSessionReply(status, record, reply)) {
    errorText += "  Error::ProcessIncomSessionRequest::CreateSessionReply";
    return -1;
  }
  std::string envelope;
  const bool wrapped = WrapSessionDocument(record.certificate.RSAKeyValueText, reply, envelope);
  OPENSSL_cleanse(reply.data(), reply.size());
  if (!wrapped) {
    errorText += "  Error::ProcessIncomSessionRequest::CreateOnFLYRequestMessage";
    return -1;
  }
  response = envelope;
  sessionIdText = record.SessionIDText;
  if (status == kSessionAccepted && contact != nullptr) {
    code = CreateContactSession(contact->contactInfos.UserNumericID, record, contacts);
    std::string infos;
    WriteContactSessionInfos(*contact, record.SessionIDText, record.suite, record.IVText, record.KeyText,
                             std::string(), std::string(), infos);
    OPENSSL_cleanse(infos.data(), infos.size());
  }
  return code;
}

NetworkContact* MsgBuilder::ConfirmCallerContact(const UserCertificate& caller, IndexableMap& contacts, int& code,
                                                 const RequestInfos* record, void* controller,
                                                 IncomingCallConfirmation confirm, const std::string& logPath) {
  UserContactInfos user;
  user.UserName = caller.UserName;
  user.UserFullName = caller.FullName;
  user.UserNumericID = IsNonZeroDecimal(caller.UserNumIDText) ? LeadingDecimal(caller.UserNumIDText) : 0;
  code = -1;
  NetworkContact* contact = nullptr;
  if (record == nullptr || confirm == nullptr) {
    contact = FindContact(contacts, user.UserNumericID, code);
    if (contact != nullptr) StoreContactCertificate(contacts, &caller);
    return contact;
  }
  std::string fullName;
  Base64DecodeToString(caller.FullName, fullName);
  if (!confirm(caller.UserName, fullName, record->SessionIDText, controller)) {
    code = 0;
    return nullptr;
  }
  code = -4;
  AddOrUpdateContact(&user, contacts, false, logPath);
  StoreContactCertificate(contacts, &caller);
  int found = 0;
  contact = FindContact(contacts, user.UserNumericID, found);
  if (contact != nullptr) code = 1;
  return contact;
}

bool MsgBuilder::CreateSessionReply(const std::string& status, const RequestInfos& record, std::string& document) {
  if (status == kSessionAccepted &&
      !KeyHasLength(record.KeyText, CryptoMsgModule::KeyLengthOfSuite(record.suite))) {
    return false;
  }
  BuildPeerSessionResponse(status, record.SessionIDText, record.KeyText, myCert_.UserNumIDText, record.KeyText,
                           document);
  return true;
}
