#include "client/engine/SessionRecord.h"

void SessionRecord::ResetForStart(time_t now) {
  state = 1;
  loggedIn = 0;
  inCall = 0;
  optionsCode = 0;
  userType = 0;
  LOCAL_USER_NUMERIC_ID = 0;
  DEST_USER_NUMERIC_ID = 0;
  REMOTE_PORT = 0;
  CALL_SESSION_ID = 1001;
  for (uint32_t& counter : datagramSequenceCounters) counter = 10;
  signallingMessageCounter = 5;
  for (RelaxedAtomic<uint32_t>& counter : statistics) counter = 0;
  lastReceiveTime = now;
  lastSendTime = now;
}
