#include "agent/SignedCommandForm.h"

#include "agent/SecureEnvelope.h"
#include "common/base/Base64.h"
#include "common/xml/XmlDataParser.h"

namespace {

// RSA signatures of the service's keys: 1,024 to 4,096 bits.
constexpr int kShortestSignature = 128;
constexpr int kLongestSignature = 512;

}  // namespace

bool HasSignedCommandForm(const std::string& text) {
  XmlDataParser parser;
  parser.Parse(text);
  const ElementPath root = {"Request"};
  if (!parser.IsParsed() || parser.FindElement(root) == nullptr) return false;
  std::string requestName;
  std::string signatureText;
  parser.GetValue("RequestName", root, requestName, false);
  parser.GetValue(envelope_names::kCheckDigest, root, signatureText, false);
  int signatureLength = 0;
  Base64Decode(signatureText.data(), static_cast<int>(signatureText.size()), nullptr, &signatureLength);
  return !requestName.empty() && signatureLength >= kShortestSignature && signatureLength <= kLongestSignature;
}
