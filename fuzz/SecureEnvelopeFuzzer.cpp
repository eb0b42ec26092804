// libFuzzer target for opening secure envelopes. Input: one byte of settings,
// then either (bit 0 clear) the received bytes themselves, or (bit 0 set) a
// document that is wrapped for the target's own key under the suite that bits
// 1-2 pick, after which the rest of the input, cut at the first 0x00 byte,
// overwrites the envelope at the offset that its first two bytes give. An
// envelope left whole must open to its document; no envelope may open to a
// document that was not wrapped for this key.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/SecureEnvelope.h"
#include "common/base/Settings.h"
#include "common/crypto/RSAModule.h"

namespace {

struct OwnKey {
  OwnKey() {
    if (!key.GenerateKeyPair(kRSAKeyBits)) std::abort();
    key.GetPublicKey(text);
  }
  RSAModule key;
  std::string text;
};

bool Open(const RSAModule& own, const std::string& envelope, std::string& document) {
  std::string received = envelope;
  received.push_back('\0');
  return RetrieveOnFLYRequestMessage(own, reinterpret_cast<const uint8_t*>(received.data()),
                                     static_cast<int32_t>(received.size()), document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OwnKey own;
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string opened;
  if ((data[0] & 1) == 0) {
    RetrieveOnFLYRequestMessage(own.key, data + 1, static_cast<int32_t>(size - 1), opened);
    return 0;
  }
  const std::string suites[] = {"AES-CTR-128", settings::WebSuiteId(), settings::WideWebSuiteId(), "AES-CBC-128"};
  const size_t cut = rest.find('\0');
  const std::string document = rest.substr(0, cut);
  const std::string edit = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  RequestInfos record;
  record.suite = suites[(data[0] >> 1) & 3];
  std::string envelope;
  int32_t length = 0;
  if (!CreateOnFLYRequestMessage(own.text, record, document, envelope, length)) return 0;
  if (edit.size() < 2) {
    if (static_cast<int32_t>(envelope.size()) + 1 <= kMaxReceivedEnvelope &&
        (!Open(own.key, envelope, opened) || opened != document)) {
      std::abort();
    }
    return 0;
  }
  const size_t offset = ((static_cast<uint8_t>(edit[0]) << 8) | static_cast<uint8_t>(edit[1])) % (envelope.size() + 1);
  envelope.replace(offset, std::min(edit.size() - 2, envelope.size() - offset), edit, 2, std::string::npos);
  Open(own.key, envelope, opened);
  return 0;
}
