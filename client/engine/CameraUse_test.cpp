// When capture pauses and resumes: only a running capture pauses, only a
// paused one resumes, and the commands override both.

#include "client/engine/CameraUse.h"

#include <gtest/gtest.h>

namespace {

using Change = CameraUse::Change;

TEST(CameraUse, CapturePausesWhileNothingUsesItsFramesAndResumesForTheFirstUse) {
  struct Step {
    const char* what;
    bool previewSeen;
    bool callSendsVideo;
    Change expected;
    bool capturing;
  };
  const Step steps[] = {
      {"seen after the start", true, false, Change::kNone, true},
      {"minimised", false, false, Change::kPause, false},
      {"still minimised", false, false, Change::kNone, false},
      {"a call sends video", false, true, Change::kResume, true},
      {"the call is over", false, false, Change::kPause, false},
      {"restored", true, false, Change::kResume, true},
      {"minimised in a call", false, true, Change::kNone, true},
  };
  CameraUse use;
  use.Started(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    use.SetPreviewSeen(step.previewSeen);
    EXPECT_EQ(use.Follow(step.callSendsVideo), step.expected);
    EXPECT_EQ(use.Capturing(), step.capturing);
  }
}

TEST(CameraUse, OnlyAPausedCaptureResumes) {
  CameraUse failedStart;
  failedStart.Started(false);
  failedStart.SetPreviewSeen(false);
  EXPECT_EQ(failedStart.Follow(false), Change::kNone);
  failedStart.SetPreviewSeen(true);
  EXPECT_EQ(failedStart.Follow(true), Change::kNone) << "a failed start is tried again by a start command only";

  CameraUse stopped;
  stopped.Started(true);
  stopped.SetPreviewSeen(false);
  EXPECT_EQ(stopped.Follow(false), Change::kPause);
  stopped.Stopped();
  stopped.SetPreviewSeen(true);
  EXPECT_EQ(stopped.Follow(true), Change::kNone) << "a stop command ends the pause";

  CameraUse failedResume;
  failedResume.Started(true);
  failedResume.SetPreviewSeen(false);
  EXPECT_EQ(failedResume.Follow(false), Change::kPause);
  failedResume.SetPreviewSeen(true);
  EXPECT_EQ(failedResume.Follow(false), Change::kResume);
  failedResume.ResumeFailed();
  EXPECT_FALSE(failedResume.Capturing());
  failedResume.SetPreviewSeen(false);
  EXPECT_EQ(failedResume.Follow(false), Change::kNone);
}

}  // namespace
