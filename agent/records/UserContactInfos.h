#pragma once
// A user's identity as the contact table knows it.

#include <cstdint>
#include <string>

#include "common/base/Indexable.h"

class UserContactInfos : public Indexable {
 public:
  UserContactInfos();
  bool IsExpired() override { return false; }
  void Touch() override;

  std::string UserName;
  uint32_t UserNumericID = 0;
  std::string UserFullName;
  int64_t timeStamp = 0;
};
