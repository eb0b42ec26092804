#include "common/gui/TerminationSignalWatch.h"

#include <unistd.h>
#include <wx/evtloop.h>

#include "common/gui/OrvikTimer.h"

TerminationSignalWatch::TerminationSignalWatch(Callback callback, void* context, TerminationSignals::EndFunction end)
    : signals_(end),
      timer_(std::make_unique<OrvikTimer>(&TerminationSignalWatch::OnTick, this)),
      callback_(callback),
      context_(context) {}

TerminationSignalWatch::~TerminationSignalWatch() = default;

bool TerminationSignalWatch::Start() { return signals_.Install() && (WatchNotices() || timer_->Start(kPeriodMs)); }

bool TerminationSignalWatch::WatchNotices() {
  const int descriptor = signals_.NoticeDescriptor();
  if (descriptor < 0) return false;
  noticeSource_.reset(wxEventLoopBase::AddSourceForFD(descriptor, &noticeHandler_, wxEVENT_SOURCE_INPUT));
  return noticeSource_ != nullptr;
}

// The notice is read up, or the loop would call again and again.
void TerminationSignalWatch::NoticeHandler::OnReadWaiting() {
  char notices[16];
  while (read(watch_.signals_.NoticeDescriptor(), notices, sizeof notices) > 0) {
  }
  watch_.Poll();
}

void TerminationSignalWatch::Poll() {
  const int signalNumber = signals_.Received();
  if (called_ || signalNumber == 0) return;
  called_ = true;
  callback_(context_, signalNumber);
}

void TerminationSignalWatch::OnTick(void* watch) { static_cast<TerminationSignalWatch*>(watch)->Poll(); }
