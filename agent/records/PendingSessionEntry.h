#pragma once
// A call invitation awaiting the peer's confirmation.

#include <cstdint>
#include <string>

#include "common/base/SecondsClock.h"

struct PendingSessionEntry {
  uint32_t sessionID = 0;
  uint32_t userID = 0;
  std::string name;
  int64_t created = NowSeconds();
};
