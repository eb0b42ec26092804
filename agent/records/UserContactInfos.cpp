#include "agent/records/UserContactInfos.h"

#include "common/base/SecondsClock.h"

UserContactInfos::UserContactInfos() : timeStamp(NowSeconds()) {}

void UserContactInfos::Touch() { timeStamp = NowSeconds(); }
