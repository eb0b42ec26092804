#pragma once
// The video path's two media queues: the direct queue (packets of the peers
// that the agent holds a session with, and the call's close and
// peer-information entries) and the relayed queue (packets decrypted with a
// monitoring target's session). The manager thread appends; the video
// receiver thread, woken by each append, takes a whole queue at once and
// works on it unlocked.

#include "client/engine/WakingJobList.h"
#include "common/base/JobUnitContext.h"

using MediaQueue = WakingJobList<job_unit_context>;
