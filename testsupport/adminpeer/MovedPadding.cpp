#include "testsupport/adminpeer/MovedPadding.h"

#include "agent/SecureEnvelope.h"

bool MovePaddingToKey(std::string& document) {
  const std::string ivEnd = std::string("</") + envelope_names::kEncryptedIV + ">";
  static const std::string kKeyStart = "<Key>";
  const size_t ivClose = document.find(ivEnd);
  if (ivClose == std::string::npos || ivClose == 0 || document[ivClose - 1] != '=') return false;
  const size_t key = document.find(kKeyStart, ivClose);
  if (key == std::string::npos) return false;
  document.insert(key + kKeyStart.size(), "=");
  document.erase(ivClose - 1, 1);
  return true;
}
