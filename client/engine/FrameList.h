#pragma once
// A list of video frames (or screen events) on their way to the window timer.
// Producers append from their own threads; the window timer takes the whole
// list at once, never drawing under the lock.

#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

using FrameList = LockedJobList<ImageUnit>;
