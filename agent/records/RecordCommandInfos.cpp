#include "agent/records/RecordCommandInfos.h"

#include "common/base/SecondsClock.h"

RecordCommandInfos::RecordCommandInfos() : receivedTime(NowSeconds()) {}
