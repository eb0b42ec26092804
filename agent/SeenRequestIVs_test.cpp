#include "agent/SeenRequestIVs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/Base64.h"

namespace {

std::string Base64Of(const std::vector<uint8_t>& bytes) {
  std::string text;
  Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()), text);
  return text;
}

// A session IV whose first byte is NUL, so a reader that stopped there would
// take every such IV for the same.
const std::vector<uint8_t> kIV = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0};

// The text with the unused low bits of its last character before the padding
// set: 16 bytes fill 21 characters and the top two bits of the 22nd.
std::string WithUnusedBitsSet(std::string text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char& last = text[text.find('=') - 1];
  last = alphabet[alphabet.find(last) | 0x0F];
  return text;
}

}  // namespace

TEST(SeenRequestIVs, EverySpellingOfASeenIVIsSeen) {
  const std::string sent = Base64Of(kIV);
  ASSERT_EQ(sent.substr(sent.size() - 2), "==");
  const std::string bare = sent.substr(0, sent.size() - 2);
  const struct {
    const char* what;
    std::string text;
  } spellings[] = {
      {"as sent", sent},
      {"last \"=\" moved to the front", "=" + sent.substr(0, sent.size() - 1)},
      {"both \"=\" moved to the front", "==" + bare},
      {"\"=\" in the middle", bare.substr(0, 8) + "==" + bare.substr(8)},
      {"padding dropped", bare},
      {"padding doubled", sent + "=="},
      {"wrapped and indented", bare.substr(0, 10) + "\r\n\t " + bare.substr(10) + "==\n"},
      {"other bytes outside the alphabet", "*" + bare.substr(0, 5) + "-_." + bare.substr(5) + "==!"},
      {"unused bits of the last character set", WithUnusedBitsSet(sent)},
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling.what);
    SeenRequestIVs seen;
    ASSERT_TRUE(seen.Remember(sent));
    EXPECT_FALSE(seen.Remember(spelling.text)) << spelling.text;
    EXPECT_EQ(seen.Size(), 1u);
  }
  // And the other way round: a re-spelt first copy makes the plain text seen.
  SeenRequestIVs seen;
  ASSERT_TRUE(seen.Remember("=" + sent.substr(0, sent.size() - 1)));
  EXPECT_FALSE(seen.Remember(sent));
}

TEST(SeenRequestIVs, AnIVThatDiffersInAnyByteIsNew) {
  std::vector<uint8_t> secondByte = kIV;
  secondByte[1] ^= 1;
  std::vector<uint8_t> lastByte = kIV;
  lastByte[15] ^= 1;
  const std::vector<uint8_t> shorter(kIV.begin(), kIV.end() - 1);
  std::vector<uint8_t> longer = kIV;
  longer.push_back(0);
  SeenRequestIVs seen;
  ASSERT_TRUE(seen.Remember(Base64Of(kIV)));
  for (const auto& other : {secondByte, lastByte, shorter, longer}) EXPECT_TRUE(seen.Remember(Base64Of(other)));
  EXPECT_EQ(seen.Size(), 5u);
}

TEST(SeenRequestIVs, RemembersTheNewestOnly) {
  auto ivText = [](size_t n) {
    std::vector<uint8_t> iv = kIV;
    iv[0] = static_cast<uint8_t>(n);
    iv[1] = static_cast<uint8_t>(n >> 8);
    return Base64Of(iv);
  };
  SeenRequestIVs seen;
  EXPECT_TRUE(seen.Remember(ivText(0)));
  EXPECT_FALSE(seen.Remember(ivText(0)));
  for (size_t i = 1; i < SeenRequestIVs::kCapacity; ++i) EXPECT_TRUE(seen.Remember(ivText(i)));
  EXPECT_EQ(seen.Size(), SeenRequestIVs::kCapacity);
  EXPECT_FALSE(seen.Remember(ivText(0)));
  const std::string newest = ivText(SeenRequestIVs::kCapacity);
  EXPECT_TRUE(seen.Remember(newest));  // pushes out the first
  EXPECT_EQ(seen.Size(), SeenRequestIVs::kCapacity);
  EXPECT_TRUE(seen.Remember(ivText(0)));
  EXPECT_FALSE(seen.Remember(newest));
  seen.Clear();
  EXPECT_EQ(seen.Size(), 0u);
  EXPECT_TRUE(seen.Remember(newest));
}

// A caller may sign IVs of any length: long ones are remembered by what they
// cost, so the newest of them still count as seen and the set stays bounded.
TEST(SeenRequestIVs, LongIVsAreBoundedByTheirBytes) {
  SeenRequestIVs seen;
  auto longIV = [](size_t n) {
    std::vector<uint8_t> iv(4096, 0x5A);
    iv[0] = static_cast<uint8_t>(n);
    iv[1] = static_cast<uint8_t>(n >> 8);
    return Base64Of(iv);
  };
  for (size_t i = 0; i < 2000; ++i) EXPECT_TRUE(seen.Remember(longIV(i)));
  EXPECT_LE(seen.Bytes(), SeenRequestIVs::kMaxBytes);
  EXPECT_LT(seen.Size(), SeenRequestIVs::kCapacity);
  EXPECT_FALSE(seen.Remember(longIV(1999))) << "the newest is remembered";
  EXPECT_TRUE(seen.Remember(Base64Of(kIV))) << "a session's own IV still fits";
}
