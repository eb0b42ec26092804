#pragma once
// A fixture whose tests share one 1,024-bit key pair, made once per suite (key
// generation takes milliseconds), and its public-key text.

#include <gtest/gtest.h>

#include <string>

#include "common/crypto/RSAModule.h"

class OwnKeyPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    own_ = new RSAModule;
    ASSERT_TRUE(own_->GenerateKeyPair(kRSAKeyBits));
    own_->GetPublicKey(ownText_);
  }
  static void TearDownTestSuite() {
    delete own_;
    own_ = nullptr;
  }

  static inline RSAModule* own_ = nullptr;
  static inline std::string ownText_;
};
