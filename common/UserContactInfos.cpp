#include "UserContactInfos.h"

#include "SecondsClock.h"

UserContactInfos::UserContactInfos() : timeStamp(NowSeconds()) {}

void UserContactInfos::Touch() { timeStamp = NowSeconds(); }
