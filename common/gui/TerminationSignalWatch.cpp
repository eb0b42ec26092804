#include "common/gui/TerminationSignalWatch.h"

#include "common/gui/OrvikTimer.h"

TerminationSignalWatch::TerminationSignalWatch(Callback callback, void* context, TerminationSignals::EndFunction end)
    : signals_(end),
      timer_(std::make_unique<OrvikTimer>(&TerminationSignalWatch::OnTick, this)),
      callback_(callback),
      context_(context) {}

TerminationSignalWatch::~TerminationSignalWatch() = default;

bool TerminationSignalWatch::Start() { return signals_.Install() && timer_->Start(kPeriodMs); }

void TerminationSignalWatch::Poll() {
  const int signalNumber = signals_.Received();
  if (called_ || signalNumber == 0) return;
  called_ = true;
  callback_(context_, signalNumber);
}

void TerminationSignalWatch::OnTick(void* watch) { static_cast<TerminationSignalWatch*>(watch)->Poll(); }
