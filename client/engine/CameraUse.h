#pragma once
// Whether the camera captures. Between a start and a stop command the camera
// is the user's, but its frames go only to the main window's preview and,
// while a call sends video, to the encoder. While the window is minimised and
// no call sends video they would go nowhere, so capture pauses (and the
// camera's light with it) until the preview can be seen again or a call
// starts sending. Only a capture that was paused here is resumed: a camera
// that failed its start command is tried again by the next start command.
//
// Reopening the camera may fail (unplugged, taken by another program), or
// bring back only a stand-in in its place. Such a degraded resume is tried
// again when a use begins anew, that is when a call starts sending or the
// preview is seen again, not on every later look: each try reopens a
// device. The user hears of it once, at the first resume that did not bring
// the camera back; once the camera captures again, a later loss is told
// anew.
//
// The camera thread runs the commands and follows the changes; the main
// thread says whether the preview is seen.

#include <atomic>
#include <cstdint>

class CameraUse {
 public:
  enum class Change { kNone, kPause, kResume };
  // What a start or a resume brought, from the best to nothing.
  enum class Capture { kCamera, kStandIn, kNothing };

  // Main thread. The preview is seen until the window says otherwise.
  void SetPreviewSeen(bool seen);
  bool PreviewSeen() const { return previewSeen_; }
  // Manager thread: a call starts sending video.
  void CallStarted() { ++usesBegun_; }

  // Camera thread: a start command ran, with what it brought.
  void Started(Capture capture);
  // Camera thread: a stop command ran.
  void Stopped();
  // Camera thread: what capture must do now that the preview's visibility or
  // the call's sending may have changed. A resume is to be followed by
  // Resumed.
  Change Follow(bool callSendsVideo);
  // Camera thread: what the resume that Follow asked for brought. True when
  // the user is to be told that the camera did not come back.
  bool Resumed(Capture capture);

  bool Capturing() const { return capturing_; }

 private:
  std::atomic<bool> previewSeen_{true};
  // Counted, not only seen as states: a call that ends and starts again, or
  // a window minimised and restored, before the camera thread looks is a use
  // that began all the same.
  std::atomic<uint32_t> usesBegun_{0};
  // The rest: camera thread only.
  bool capturing_ = false;
  bool paused_ = false;         // capture is off here, not by a command
  bool degraded_ = false;       // the last resume brought less than the paused capture
  uint32_t usesBegunSeen_ = 0;  // by the last Follow
  Capture hadBeforePause_ = Capture::kNothing;
  bool told_ = false;           // the user heard that it did not come back
};
