// When capture pauses and resumes: only a running capture pauses, only a
// paused one resumes, and the commands override both. A resume that brings
// less than the paused capture is told once and, when it captures nothing,
// tried again when a use begins.

#include "client/engine/CameraUse.h"

#include <gtest/gtest.h>

namespace {

using Change = CameraUse::Change;
using Capture = CameraUse::Capture;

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
  use.Started(Capture::kCamera);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    use.SetPreviewSeen(step.previewSeen);
    const Change change = use.Follow(step.callSendsVideo);
    EXPECT_EQ(change, step.expected);
    if (change == Change::kResume) EXPECT_FALSE(use.Resumed(Capture::kCamera));
    EXPECT_EQ(use.Capturing(), step.capturing);
  }
}

TEST(CameraUse, OnlyAPausedCaptureResumes) {
  CameraUse failedStart;
  failedStart.Started(Capture::kNothing);
  failedStart.SetPreviewSeen(false);
  EXPECT_EQ(failedStart.Follow(false), Change::kNone);
  failedStart.SetPreviewSeen(true);
  EXPECT_EQ(failedStart.Follow(true), Change::kNone) << "a failed start is tried again by a start command only";

  CameraUse stopped;
  stopped.Started(Capture::kCamera);
  stopped.SetPreviewSeen(false);
  EXPECT_EQ(stopped.Follow(false), Change::kPause);
  stopped.Stopped();
  stopped.SetPreviewSeen(true);
  EXPECT_EQ(stopped.Follow(true), Change::kNone) << "a stop command ends the pause";
}

// The camera is lost at a call placed while the window is minimised.
TEST(CameraUse, AFailedResumeIsTriedAgainWhenAUseBeginsAndToldOnce) {
  struct Step {
    const char* what;
    bool previewSeen;
    bool callSendsVideo;
    Change expected;
    Capture resumed;  // when a resume is asked for
    bool told;
  };
  const Step steps[] = {
      {"minimised", false, false, Change::kPause, Capture::kCamera, false},
      {"a call: the camera does not open", false, true, Change::kResume, Capture::kNothing, true},
      {"another look in the same call", false, true, Change::kNone, Capture::kCamera, false},
      {"the call is over", false, false, Change::kNone, Capture::kCamera, false},
      {"the next call: still closed", false, true, Change::kResume, Capture::kNothing, false},
      {"restored in the call: still closed", true, true, Change::kResume, Capture::kNothing, false},
      {"minimised in the call", false, true, Change::kNone, Capture::kCamera, false},
      {"restored again: the camera is back", true, true, Change::kResume, Capture::kCamera, false},
      {"minimised after the call", false, false, Change::kPause, Capture::kCamera, false},
      {"the next call loses it again", false, true, Change::kResume, Capture::kNothing, true},
  };
  CameraUse use;
  use.Started(Capture::kCamera);
  bool callSendsVideo = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    use.SetPreviewSeen(step.previewSeen);
    if (step.callSendsVideo && !callSendsVideo) use.CallStarted();
    callSendsVideo = step.callSendsVideo;
    const Change change = use.Follow(step.callSendsVideo);
    EXPECT_EQ(change, step.expected);
    if (change == Change::kResume) {
      EXPECT_EQ(use.Resumed(step.resumed), step.told);
      EXPECT_EQ(use.Capturing(), step.resumed != Capture::kNothing);
    }
  }
}

// The camera thread looks after the changes, not at each: a use that ended
// and began again meanwhile has begun all the same.
TEST(CameraUse, AUseThatBeganAgainBeforeTheNextLookTriesAFailedResumeAgain) {
  CameraUse use;
  use.Started(Capture::kCamera);
  use.SetPreviewSeen(false);
  ASSERT_EQ(use.Follow(false), Change::kPause);
  use.CallStarted();
  ASSERT_EQ(use.Follow(true), Change::kResume);
  use.Resumed(Capture::kNothing);
  EXPECT_EQ(use.Follow(true), Change::kNone);

  use.CallStarted();  // the call ended and the next one began
  ASSERT_EQ(use.Follow(true), Change::kResume);
  use.Resumed(Capture::kNothing);
  use.SetPreviewSeen(true);  // restored, minimised and restored again
  use.SetPreviewSeen(false);
  use.SetPreviewSeen(true);
  ASSERT_EQ(use.Follow(true), Change::kResume);
  use.Resumed(Capture::kNothing);
  EXPECT_EQ(use.Follow(true), Change::kNone);
}

TEST(CameraUse, AResumeIsToldOnlyWhenItBringsLessThanThePausedCapture) {
  struct Case {
    const char* what;
    Capture started;
    Capture resumes[3];
    bool told[3];
  };
  const Case cases[] = {
      {"the stand-in replaces the camera, twice, then the camera is back",
       Capture::kCamera,
       {Capture::kStandIn, Capture::kStandIn, Capture::kCamera},
       {true, false, false}},
      {"a machine without a camera keeps its stand-in",
       Capture::kStandIn,
       {Capture::kStandIn, Capture::kStandIn, Capture::kStandIn},
       {false, false, false}},
      {"the stand-in itself cannot start",
       Capture::kStandIn,
       {Capture::kNothing, Capture::kStandIn, Capture::kNothing},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraUse use;
    use.Started(c.started);
    for (int round = 0; round < 3; ++round) {
      // A call placed while minimised, and its end.
      use.SetPreviewSeen(false);
      use.Follow(false);
      use.CallStarted();
      ASSERT_EQ(use.Follow(true), Change::kResume) << round;
      EXPECT_EQ(use.Resumed(c.resumes[round]), c.told[round]) << round;
      use.Follow(false);
    }
  }
}

}  // namespace
