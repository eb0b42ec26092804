#include "client/engine/CameraUse.h"

void CameraUse::Started(bool capturing) {
  capturing_ = capturing;
  paused_ = false;
}

void CameraUse::Stopped() {
  capturing_ = false;
  paused_ = false;
}

CameraUse::Change CameraUse::Follow(bool callSendsVideo) {
  const bool used = previewSeen_ || callSendsVideo;
  if (capturing_ && !used) {
    capturing_ = false;
    paused_ = true;
    return Change::kPause;
  }
  if (paused_ && used) {
    capturing_ = true;
    paused_ = false;
    return Change::kResume;
  }
  return Change::kNone;
}
