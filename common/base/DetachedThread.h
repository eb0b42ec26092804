#pragma once
// Starts the system's threads: all are detached and end by leaving their
// routine on a flag that their owner clears; none is joined.

#include <pthread.h>

using ThreadRoutine = void* (*)(void*);

// True when the thread runs; on failure the error is reported on standard
// output and the caller decides what to do.
bool StartDetachedThread(pthread_t* handle, const char* label, ThreadRoutine routine, void* argument);
