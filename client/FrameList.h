#pragma once
// A list of video frames (or screen events) on their way to the window timer.
// Producers append from their own threads; the window timer takes the whole
// list at once, never drawing under the lock.

#include "JobUnitContext.h"
#include "LockedJobList.h"

using FrameList = LockedJobList<ImageUnit>;
