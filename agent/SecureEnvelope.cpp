#include "agent/SecureEnvelope.h"

#include <cstring>

#include "common/base/TextHelpers.h"
#include "common/crypto/CryptoMsgModule.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"

namespace {

namespace names = envelope_names;

bool IsEnvelopeComplete(const RequestInfos& record) {
  return CryptoMsgModule::KeyLengthOfSuite(record.suite) != 0 && !record.IVText.empty() && !record.KeyText.empty() &&
         !record.BodyText.empty() && !record.digest.empty();
}

bool IsPeerSessionRequest(const RequestInfos& record) {
  return CryptoMsgModule::KeyLengthOfSuite(record.suite) != 0 && IsNonZeroDecimal(record.UserNumIDText) &&
         IsNonZeroDecimal(record.SessionIDText) && !record.IVText.empty() && !record.KeyText.empty() &&
         !record.digest.empty() && !record.CertficateProof.empty();
}

bool IsPeerSessionResponse(const RequestInfos& record) {
  return IsNonZeroDecimal(record.SessionIDText) && IsNonZeroDecimal(record.UserNumIDText) && !record.digest.empty();
}

}  // namespace

void BuildSecureEnvelope(const std::string& suite, const std::string& ivText, const std::string& keyText,
                         const std::string& bodyText, const std::string& digest, std::string& envelope) {
  XmlDataParser parser;
  parser.Parse(SecureEnvelopeTemplate);
  parser.ClearRootChildren();
  const ElementPath root = {kSecureEnvelopeRootName};
  parser.AddElement(root, names::kRequestName, names::kMarker);
  parser.AddElement(root, names::kSuite, suite);
  parser.AddElement(root, names::kEncryptedIV, ivText);
  parser.AddElement(root, names::kEncryptedKey, keyText);
  parser.AddElement(root, names::kEncryptedBody, bodyText);
  parser.AddElement(root, names::kCheckDigest, digest);
  parser.Print(envelope);
}

bool CreateOnFLYRequestMessage(const std::string& recipientText, RequestInfos& record, const std::string& document,
                               std::string& envelope, int32_t& length) {
  std::string ivText, keyText, bodyText, digest;
  if (!CryptoMsgModule::EncryptEnvelope(recipientText, record, document, ivText, keyText, bodyText, digest)) {
    return false;
  }
  BuildSecureEnvelope(record.suite, ivText, keyText, bodyText, digest, envelope);
  length = static_cast<int32_t>(envelope.size()) + 1;
  return true;
}

bool ValidateSecureEnvelope(const RequestInfos& record, const std::string& kind) {
  if (record.RequestName != kind) return false;
  if (kind == names::kMarker) return IsEnvelopeComplete(record);
  if (kind == "PeerSessionRequest") return IsPeerSessionRequest(record);
  if (kind == "PeerSessionResponse") return IsPeerSessionResponse(record);
  return false;
}

namespace {

// The parts of a received envelope into `record`; false unless they all are
// there.
bool ReadSecureEnvelope(const uint8_t* received, int32_t length, RequestInfos& record) {
  if (received == nullptr || length <= 0 || length > kMaxReceivedEnvelope) return false;
  // The last byte is the sender's NUL; the text ends there or at an earlier NUL.
  const char* text = reinterpret_cast<const char*>(received);
  const size_t textLength = strnlen(text, static_cast<size_t>(length - 1));
  XmlDataParser parser;
  parser.Parse(std::string(text, textLength));
  if (!parser.IsParsed()) return false;
  parser.GetValue(names::kRequestName, {}, record.RequestName, true);
  parser.GetValue(names::kSuite, {}, record.suite, true);
  parser.GetValue(names::kEncryptedIV, {}, record.IVText, true);
  parser.GetValue(names::kEncryptedKey, {}, record.KeyText, true);
  parser.GetValue(names::kEncryptedBody, {}, record.BodyText, true);
  parser.GetValue(names::kCheckDigest, {}, record.digest, true);
  return ValidateSecureEnvelope(record, names::kMarker);
}

}  // namespace

bool HasSecureEnvelopeForm(const uint8_t* received, int32_t length) {
  RequestInfos record;
  return ReadSecureEnvelope(received, length, record);
}

bool RetrieveOnFLYRequestMessage(const RSAModule& own, const uint8_t* received, int32_t length,
                                 std::string& document) {
  RequestInfos record;
  const bool opened =
      ReadSecureEnvelope(received, length, record) && CryptoMsgModule::DecryptEnvelope(own, record, document);
  record.Reset();
  return opened;
}
