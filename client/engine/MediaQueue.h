#pragma once
// The video path's two media queues: the direct queue (packets of the peers
// that the agent holds a session with, and the call's close and
// peer-information entries) and the relayed queue (packets decrypted with a
// monitoring target's session). The manager thread appends; the video
// receiver thread, woken by each append, takes a whole queue at once and
// works on it unlocked.
//
// While the receiver thread cannot keep up, a queue holds at most
// kHeldVideoUnits video units: the oldest goes first. Close and
// peer-information entries are never dropped.

#include "client/engine/WakingJobList.h"
#include "common/base/JobUnitContext.h"

using MediaQueue = WakingJobList<job_unit_context>;

// About 4 s of a sender's pictures.
inline constexpr size_t kHeldVideoUnits = 64;

bool IsVideoUnit(const job_unit_context& entry);

inline LockedJobList<job_unit_context>::DropOldest MediaQueueBound() { return {kHeldVideoUnits, &IsVideoUnit}; }
