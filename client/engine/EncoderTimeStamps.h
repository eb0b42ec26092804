#pragma once
// The time stamps of the pictures that the manager pass gives the encoder,
// in milliseconds.
//
// A new camera frame carries the time the camera took it, so that the
// encoder sees the camera's own pace rather than the passes' jitter. A pass
// without a new frame encodes the newest one again: that picture is shown
// later than the one before it, so it carries that one's stamp moved on by
// the time between the two passes. A repeat stamped with its old capture
// time would stop the encoder's clock, and it would count the pictures it
// codes a second wrongly; each repeat is a picture it codes and sends.
//
// Stamps never go back: a frame taken before the last stamp (just before a
// repeat was stamped) is stamped one millisecond after it.

#include <cstdint>

class EncoderTimeStamps {
 public:
  // The stamp of the frame captured at `captureMs` that the pass at `passMs`
  // (a steady clock of the pass's own) encodes; a frame with the capture time
  // of the one stamped before is that frame again.
  int64_t Stamp(int64_t captureMs, int64_t passMs);

 private:
  bool started_ = false;
  int64_t lastCaptureMs_ = 0;
  int64_t lastPassMs_ = 0;
  int64_t lastStamp_ = 0;
};
