#pragma once
// For the agent's tests: session keys derived from a seed, and the far side's
// reading of a message encrypted under one, decrypted under the group number
// that the message carries.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/base/JobUnitContext.h"

// A session exchange whose 16-byte key and vector are derived from `seed`.
inline RequestInfos SeededExchange(uint32_t sessionId, uint8_t seed) {
  RequestInfos exchange;
  exchange.suite = kSessionSuite;
  exchange.SessionID = sessionId;
  uint8_t key[16], iv[16];
  for (uint8_t i = 0; i < 16; ++i) {
    key[i] = static_cast<uint8_t>(seed * 31 + i);
    iv[i] = static_cast<uint8_t>(seed * 17 - i);
  }
  Base64EncodeToString(key, 16, exchange.KeyText);
  Base64EncodeToString(iv, 16, exchange.IVText);
  return exchange;
}

// What the peer `peerId` reads of a message that `senderId` encrypted under
// the session of key `seed`.
inline std::vector<uint8_t> DecryptAsPeer(const job_unit_context& message, uint32_t peerId, uint32_t senderId,
                                          uint8_t seed) {
  NetworkSession peerSide(message.session_ssrc);
  EXPECT_TRUE(peerSide.Init(SeededExchange(message.session_ssrc, seed), peerId, senderId));
  std::vector<uint8_t> plain(message.length);
  EXPECT_TRUE(peerSide.Crypt(message.data_buffer, message.group_timestamp, message.length, plain.data()));
  return plain;
}
