#include "common/crypto/AESModule.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Sequence(uint8_t first, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

const std::vector<uint8_t> kKey = Sequence(0x00, 16);
const std::vector<uint8_t> kIV = Sequence(0xa0, 16);

class CounterMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(aes.Init(kKey.data(), 16));
    aes.SetNonce(kIV.data());
  }
  std::vector<uint8_t> Crypt(const std::vector<uint8_t>& input, uint32_t messageNumber) {
    std::vector<uint8_t> output(input.size());
    EXPECT_TRUE(aes.CryptCTR(input.data(), messageNumber, input.size(), output.data()));
    return output;
  }
  AESModule aes;
};

// The counter block built block by block with the plain cipher, independently
// of the module's batching.
std::vector<uint8_t> ReferenceKeystream(uint32_t messageNumber, size_t blocks) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  std::vector<uint8_t> stream(blocks * 16);
  for (uint32_t index = 0; index < blocks; ++index) {
    uint8_t counter[16] = {};
    for (int i = 0; i < 4; ++i) {
      counter[i] = static_cast<uint8_t>(index >> (8 * i));
      counter[4 + i] = static_cast<uint8_t>(messageNumber >> (8 * i));
    }
    std::copy(kIV.begin(), kIV.begin() + 8, counter + 8);
    int written = 0;
    EVP_EncryptUpdate(context, stream.data() + index * 16, &written, counter, 16);
  }
  EVP_CIPHER_CTX_free(context);
  return stream;
}

TEST_F(CounterMode, KnownKeystreamAndCiphertext) {
  EXPECT_EQ(Crypt(std::vector<uint8_t>(32, 0), 5),
            FromHex("d244fd2142101551b3d81757e6b801037e00b9bdfcad87b631351311392765cd"));
  const std::string text = "ABCDEFGHIJKLMNOPQ";
  EXPECT_EQ(Crypt(std::vector<uint8_t>(text.begin(), text.end()), 5),
            FromHex("9306be6507565219fa925c1babf64e532f"));
}

TEST_F(CounterMode, LongMessagesFollowTheCounterBlockAcrossBatches) {
  for (size_t length : {1u, 511u, 512u, 513u, 1400u, 5000u}) {
    std::vector<uint8_t> plain(length, 0);
    const std::vector<uint8_t> expected = ReferenceKeystream(77, (length + 15) / 16);
    EXPECT_EQ(Crypt(plain, 77), std::vector<uint8_t>(expected.begin(), expected.begin() + length)) << length;
  }
}

// The end of a message, from any offset (within a block, at a block's
// start, past a batch of blocks), decrypts alone to the end of the whole.
TEST_F(CounterMode, AMessagesEndDecryptsWithoutItsBeginning) {
  const std::vector<uint8_t> plain = Sequence(0x11, 5000);
  const std::vector<uint8_t> cipher = Crypt(plain, 91);
  for (size_t offset : {0u, 5u, 16u, 1306u, 2612u, 4095u, 4999u}) {
    const size_t length = plain.size() - offset;
    std::vector<uint8_t> end(length);
    ASSERT_TRUE(aes.CryptCTRFrom(offset, cipher.data() + offset, 91, length, end.data()));
    EXPECT_EQ(end, std::vector<uint8_t>(plain.begin() + offset, plain.end())) << offset;
  }
}

TEST_F(CounterMode, OnlyTheSameMessageNumberDecryptsAndInPlaceWorks) {
  const std::vector<uint8_t> plain = Sequence(0x30, 40);
  const std::vector<uint8_t> cipher = Crypt(plain, 5);
  EXPECT_NE(Crypt(cipher, 6), plain);
  std::vector<uint8_t> buffer = cipher;
  ASSERT_TRUE(aes.CryptCTR(buffer.data(), 5, buffer.size(), buffer.data()));
  EXPECT_EQ(buffer, plain);
}

TEST_F(CounterMode, ZeroLengthIsRefused) {
  uint8_t byte = 0x55;
  EXPECT_FALSE(aes.CryptCTR(&byte, 1, 0, &byte));
}

TEST(AESModule, ARefusedKeyDisablesEveryMode) {
  const std::vector<uint8_t> key32 = Sequence(0, 32);
  for (const auto& [key, length] : std::vector<std::pair<const uint8_t*, int>>{
           {key32.data(), 32}, {key32.data(), 15}, {nullptr, 16}}) {
    AESModule aes;
    aes.Init(kKey.data(), 16);
    EXPECT_FALSE(aes.Init(key, length));
    std::vector<uint8_t> input(16, 1);
    std::vector<uint8_t> output(16, 0xEE);
    EXPECT_FALSE(aes.CryptCTR(input.data(), 1, 16, output.data()));
    EXPECT_FALSE(aes.EncryptCBC(input.data(), 16, output.data()));
    EXPECT_FALSE(aes.DecryptCBC(input.data(), 16, output.data()));
    EXPECT_EQ(output, std::vector<uint8_t>(16, 0xEE));
  }
}

TEST(AESModule, CounterIncrementTouchesOnlyTheBlockIndex) {
  SessionCounterBlock counter{};
  counter.fill(0xFF);
  AESModule::ctr32_increment(counter);
  SessionCounterBlock expected{};
  expected.fill(0xFF);
  expected[0] = expected[1] = expected[2] = expected[3] = 0;
  EXPECT_EQ(counter, expected);
  counter.fill(0);
  counter[0] = 0xFF;
  AESModule::ctr32_increment(counter);
  EXPECT_EQ(counter[0], 0);
  EXPECT_EQ(counter[1], 1);
}

// Zero padding and the CBC length rule, by input length.
TEST(AESModule, PaddingAndCbcLengthRules) {
  struct Case {
    size_t length;
    size_t paddedLength;
    bool copyMade;
    bool cbcAccepts;
  };
  const Case cases[] = {{1, 16, true, false},   {15, 16, true, false}, {16, 16, false, true},
                        {20, 32, true, false},  {32, 32, false, true}, {33, 48, true, false}};
  AESModule aes;
  aes.Init(kKey.data(), 16);
  for (const Case& c : cases) {
    const std::vector<uint8_t> data(c.length, 0xAB);
    size_t length = c.length;
    MallocBytes padded = AESModule::ZeroPad(data.data(), length);
    EXPECT_EQ(length, c.paddedLength) << c.length;
    EXPECT_EQ(AESModule::PaddingLength(c.length), c.paddedLength - c.length) << c.length;
    ASSERT_EQ(padded != nullptr, c.copyMade) << c.length;
    if (padded) {
      EXPECT_EQ(std::vector<uint8_t>(padded.get(), padded.get() + c.length), data);
      EXPECT_EQ(std::vector<uint8_t>(padded.get() + c.length, padded.get() + length),
                std::vector<uint8_t>(length - c.length, 0));
    }
    std::vector<uint8_t> out(c.length + 16, 0);
    EXPECT_EQ(aes.EncryptCBC(data.data(), c.length, out.data()), c.cbcAccepts) << c.length;
  }
}

TEST(AESModule, CbcMatchesTheStandardModeAndChainsAcrossCalls) {
  const std::vector<uint8_t> plain = Sequence(0x11, 48);
  std::vector<uint8_t> expected(48);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, kKey.data(), kIV.data());
  EVP_CIPHER_CTX_set_padding(context, 0);
  int written = 0;
  EVP_EncryptUpdate(context, expected.data(), &written, plain.data(), 48);
  EVP_CIPHER_CTX_free(context);

  AESModule encrypter;
  encrypter.Init(kKey.data(), 16);
  encrypter.SetIV(kIV.data());
  std::vector<uint8_t> cipher(48);
  ASSERT_TRUE(encrypter.EncryptCBC(plain.data(), 16, cipher.data()));
  ASSERT_TRUE(encrypter.EncryptCBC(plain.data() + 16, 32, cipher.data() + 16));
  EXPECT_EQ(cipher, expected);

  AESModule decrypter;
  decrypter.Init(kKey.data(), 16);
  decrypter.SetIV(kIV.data());
  ASSERT_TRUE(decrypter.DecryptCBC(cipher.data(), 48, cipher.data()));
  EXPECT_EQ(cipher, plain);
}

}  // namespace
