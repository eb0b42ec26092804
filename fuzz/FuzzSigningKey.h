#pragma once
// A key pair of the fuzz target's own, made once, that signs as the web
// service does; nothing it signs verifies under any other key.

#include <cstdlib>
#include <string>

#include "common/crypto/RSAModule.h"

struct FuzzSigningKey {
  FuzzSigningKey() {
    if (!key.GenerateKeyPair(kRSAKeyBits)) std::abort();
    key.GetPublicKey(text);
  }
  RSAModule key;
  std::string text;  // the public key
};
