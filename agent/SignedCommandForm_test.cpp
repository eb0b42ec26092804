#include "agent/SignedCommandForm.h"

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

std::string Command(const std::string& requestName, const std::string& signature) {
  const std::string tag = envelope_names::kCheckDigest;
  return "<Request><RequestName>" + requestName + "</RequestName><UserName>bob</UserName><" + tag + ">" + signature +
         "</" + tag + "></Request>";
}

TEST(SignedCommandForm, OnlyACommandWithANameAndASignatureOfAKeysLengthIsWorthAcheck) {
  const struct {
    std::string text;
    bool form;
  } cases[] = {
      {Command("StartRecordRequest", Signature(128, 0x5a)), true},
      {Command("StartRecordRequest", Signature(256, 0x5a)), true},
      {Command("StartRecordRequest", Signature(128, 0)), true},  // zero bytes count too
      {Command("StartRecordRequest", Signature(127, 0x5a)), false},
      {Command("StartRecordRequest", Signature(513, 0x5a)), false},
      {Command("StartRecordRequest", ""), false},
      {Command("", Signature(128, 0x5a)), false},
      {"<Other>" + Command("StartRecordRequest", Signature(128, 0x5a)) + "</Other>", false},
      {Command("StartRecordRequest", Signature(128, 0x5a)).substr(0, 60), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasSignedCommandForm(c.text), c.form) << c.text;
}

}  // namespace
