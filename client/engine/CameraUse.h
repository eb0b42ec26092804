#pragma once
// Whether the camera captures. Between a start and a stop command the camera
// is the user's, but its frames go only to the main window's preview and,
// while a call sends video, to the encoder. While the window is minimised and
// no call sends video they would go nowhere, so capture pauses (and the
// camera's light with it) until the preview can be seen again or a call
// starts sending. Only a capture that was paused here is resumed: a camera
// that failed its start command is tried again by the next start command.
//
// The camera thread runs the commands and follows the changes; the main
// thread says whether the preview is seen.

#include <atomic>

class CameraUse {
 public:
  enum class Change { kNone, kPause, kResume };

  // Main thread. The preview is seen until the window says otherwise.
  void SetPreviewSeen(bool seen) { previewSeen_ = seen; }

  // Camera thread: a start command ran, and whether capture started.
  void Started(bool capturing);
  // Camera thread: a stop command ran.
  void Stopped();
  // Camera thread: what capture must do now that the preview's visibility or
  // the call's sending may have changed. The change is taken as done; a
  // resume that fails is told with ResumeFailed.
  Change Follow(bool callSendsVideo);
  void ResumeFailed() { capturing_ = false; }

  bool Capturing() const { return capturing_; }

 private:
  std::atomic<bool> previewSeen_{true};
  bool capturing_ = false;  // camera thread
  bool paused_ = false;     // camera thread
};
