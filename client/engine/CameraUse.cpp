#include "client/engine/CameraUse.h"

#include <utility>

void CameraUse::Started(Capture capture) {
  capturing_ = capture != Capture::kNothing;
  paused_ = false;
  degraded_ = false;
  hadBeforePause_ = capture;
  told_ = false;
}

void CameraUse::Stopped() {
  capturing_ = false;
  paused_ = false;
  degraded_ = false;
}

void CameraUse::SetPreviewSeen(bool seen) {
  const bool wasSeen = previewSeen_.exchange(seen);
  if (seen && !wasSeen) ++usesBegun_;
}

CameraUse::Change CameraUse::Follow(bool callSendsVideo) {
  const uint32_t begun = usesBegun_;
  const bool useBegan = std::exchange(usesBegunSeen_, begun) != begun;
  const bool used = previewSeen_ || callSendsVideo;
  if (capturing_ && !used) {
    capturing_ = false;
    paused_ = true;
    return Change::kPause;
  }
  // A degraded capture, off or standing in, tries the camera again when a
  // use begins; a stand-in restarts for it.
  const bool retry = degraded_ && useBegan;
  if (used && ((paused_ && !degraded_) || ((paused_ || capturing_) && retry))) {
    capturing_ = true;
    paused_ = false;
    return Change::kResume;
  }
  return Change::kNone;
}

bool CameraUse::Resumed(Capture capture) {
  if (capture == Capture::kNothing) {
    capturing_ = false;
    paused_ = true;
  }
  // The enumerators run from the best capture to none.
  degraded_ = capture > hadBeforePause_;
  if (!degraded_) {
    hadBeforePause_ = capture;
    told_ = false;
    return false;
  }
  return !std::exchange(told_, true);
}
