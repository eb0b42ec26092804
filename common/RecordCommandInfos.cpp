#include "RecordCommandInfos.h"

#include "SecondsClock.h"

RecordCommandInfos::RecordCommandInfos() : receivedTime(NowSeconds()) {}
