// libFuzzer target for reading and verifying certificate documents. Input: one
// byte of settings, then either (bit 0 clear) the document itself, which must
// never verify (the target's signing key is its own), or (bit 0 set) the
// certificate's fields separated by '|' (an empty key field takes a real key),
// which the target signs as the web service does; a last field, when present,
// is written into the printed document at the offset its first two bytes
// give. A certificate that verifies must carry the user type and numeric id
// that were signed, when what was signed is what the service issues. Bit 1
// reads it as the own registration.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "agent/CertificateDocument.h"
#include "agent/MsgBuilder.h"
#include "common/base/SplitString.h"
#include "common/crypto/RSAModule.h"
#include "common/xml/XmlDataParser.h"
#include "fuzz/FuzzSigningKey.h"

namespace {

const char* const kFieldNames[] = {"UserName",       "Name",     "UserNumID",    "RSAPublicKey",
                                   "CertificateUserLoginTime",   "TrafficFogKey", "TypeOfUser",
                                   "Language",       "AgentVersion", "UserFeaturesCode", "vbhMode"};
constexpr size_t kFieldCount = sizeof kFieldNames / sizeof kFieldNames[0];

std::string SignedDocument(const FuzzSigningKey& signer, const std::vector<std::string>& fields,
                           UserCertificate& signedRecord) {
  XmlDataParser parser;
  parser.Parse("<Response version=\"0.1\"></Response>");
  parser.AddElement({"Response"}, "Status", "SUCCESS");
  for (size_t i = 0; i < kFieldCount; ++i) parser.AddElement({"Response"}, kFieldNames[i], fields[i]);
  std::string document;
  parser.Print(document);
  XmlDataParser reread;
  reread.Parse(document);
  ReadCertificateFields(reread, signedRecord);
  std::string signature;
  RSAModule::SignData(signer.key, SignedCertificateText(signedRecord, signedRecord.UserName, signedRecord.RSAKeyValueText),
                      signature);
  XmlDataParser withSignature;
  withSignature.Parse(document);
  withSignature.AddElement({"Response"}, "CertificateSignature", signature);
  withSignature.Print(document);
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzSigningKey signer;
  if (size < 1) return 0;
  const bool own = (data[0] & 2) != 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  UserCertificate record;
  if ((data[0] & 1) == 0) {
    if (MsgBuilder::ParseCertificate(rest, signer.text, record, record.UserName, record.RSAKeyValueText, own)) {
      std::abort();
    }
    return 0;
  }
  std::list<std::string> pieces;
  SplitString(rest, pieces, "|");
  std::vector<std::string> fields(pieces.begin(), pieces.end());
  const std::string edit = fields.size() > kFieldCount ? fields[kFieldCount] : std::string();
  fields.resize(kFieldCount);
  if (fields[3].empty()) fields[3] = signer.text;
  UserCertificate signedRecord;
  std::string document = SignedDocument(signer, fields, signedRecord);
  if (edit.size() >= 2) {
    const size_t offset = ((static_cast<uint8_t>(edit[0]) << 8) | static_cast<uint8_t>(edit[1])) % (document.size() + 1);
    document.insert(offset, edit, 2, std::string::npos);
  }
  // What the service issues: fields of the right syntax and a language that
  // does not begin with a digit (see CertificateDocument.h).
  const bool issuable = HasCertificateSyntax(signedRecord) &&
                        (signedRecord.language.empty() || !std::isdigit(static_cast<unsigned char>(signedRecord.language[0])));
  if (MsgBuilder::ParseCertificate(document, signer.text, record, signedRecord.UserName, signedRecord.RSAKeyValueText,
                                   own) &&
      issuable &&
      (record.UserTypeText != signedRecord.UserTypeText || record.UserNumIDText != signedRecord.UserNumIDText)) {
    std::abort();
  }
  return 0;
}
