#include "client/engine/JobText.h"

#include <cstring>
#include <list>

#include "common/base/Base64.h"
#include "common/base/SplitString.h"

std::string PayloadText(const job_unit_context& job) {
  if (job.data_buffer == nullptr || job.length == 0) return std::string();
  const char* text = reinterpret_cast<const char*>(job.data_buffer);
  return std::string(text, strnlen(text, job.length));
}

std::vector<std::string> SplitFields(const std::string& text, const std::string& delimiter) {
  std::string remaining = text;
  std::list<std::string> pieces;
  SplitString(remaining, pieces, delimiter);
  return std::vector<std::string>(pieces.begin(), pieces.end());
}

std::string DecodedBase64(const std::string& text) {
  std::string decoded;
  Base64DecodeToString(text, decoded);
  return decoded;
}

std::string EncodedBase64(const std::string& text) {
  std::string encoded;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), encoded);
  return encoded;
}
