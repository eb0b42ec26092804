#pragma once
// The agent's incoming message list: received datagrams, worker-task results,
// bridge requests and the agent's own posts, appended from any thread and
// taken whole by the manager thread's step.

#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

using IncomingMessageList = LockedJobList<job_unit_context>;
