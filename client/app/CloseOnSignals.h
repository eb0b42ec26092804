#pragma once
// SIGINT, SIGTERM and SIGHUP close the client as closing its main window
// does: the controller's next manager pass runs the shutdown (a live call is
// reported and closed, the login ended, the last lines logged, exit status 0).
// A second signal while that runs ends the process at once.

#include <memory>

#include "common/gui/TerminationSignalWatch.h"

class OrvikCommon;

// Takes the signals for `controller`, which must outlive the watch; null
// (said on standard error) when they could not be taken. Main thread only.
std::unique_ptr<TerminationSignalWatch> CloseOnSignals(OrvikCommon& controller);
