#include "agent/ServerCommandDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/SecureEnvelope.h"
#include "common/base/Base64.h"

namespace {

std::string Signature(size_t bytes, uint8_t fill) {
  const std::string raw(bytes, static_cast<char>(fill));
  std::string text;
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<int>(raw.size()), text);
  return text;
}

// A stop names no recorder: its name, user and signature are all it needs.
std::string Command(const std::string& requestName, const std::string& signature) {
  const std::string tag = envelope_names::kCheckDigest;
  return "<Request><RequestName>" + requestName + "</RequestName><UserName>bob</UserName><" + tag + ">" + signature +
         "</" + tag + "></Request>";
}

TEST(SignedServerCommandForm, OnlyACommandInFormWithASignatureOfAKeysLengthIsWorthAcheck) {
  const struct {
    std::string text;
    bool form;
  } cases[] = {
      {Command("StopRecordRequest", Signature(128, 0x5a)), true},
      {Command("StopRecordRequest", Signature(256, 0x5a)), true},
      {Command("StopRecordRequest", Signature(128, 0)), true},  // zero bytes count too
      {Command("StopRecordRequest", Signature(127, 0x5a)), false},
      {Command("StopRecordRequest", Signature(513, 0x5a)), false},
      {Command("StopRecordRequest", ""), false},
      {Command("", Signature(128, 0x5a)), false},
      {Command("StopRecordRequestX", Signature(128, 0x5a)), false},  // no known name
      {"<Other>" + Command("StopRecordRequest", Signature(128, 0x5a)) + "</Other>", false},
      {Command("StopRecordRequest", Signature(128, 0x5a)).substr(0, 60), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasSignedServerCommandForm(c.text), c.form) << c.text;
}

}  // namespace
