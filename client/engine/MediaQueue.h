#pragma once
// The video path's two media queues: the direct queue (packets of the peers
// that the agent holds a session with, and the call's close and
// peer-information entries) and the relayed queue (packets decrypted with a
// monitoring target's session). The manager thread appends; the video
// receiver thread takes a whole queue at once and works on it unlocked.

#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

using MediaQueue = LockedJobList<job_unit_context>;
