// The camera thread: start and stop commands drive the camera source, whose
// frames reach the preview list; the window commands and error boxes that
// go with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/video/FallbackCameraSource.h"
#include "testsupport/ScriptedCameraSource.h"
#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/VideoTestController.h"

namespace {

class CameraThreadController : public VideoController {
 public:
  void PostGuiCommand(uint8_t code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    guiCommands_.push_back(code);
  }
  void ShowErrorMessage(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(text);
  }
  void CleanLocalScreen() override { ++cleanings_; }

  std::vector<uint8_t> GuiCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return guiCommands_;
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  int Cleanings() const { return cleanings_; }
  void StopEngine() { SetStopping(); }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> guiCommands_;
  std::vector<std::string> errors_;
  std::atomic<int> cleanings_{0};
};

TEST(CameraThread, StartAndStopCommandsDriveTheCameraAndTheMainWindow) {
  struct Case {
    const char* camera;
    uint32_t userType;
    bool onHold;
    std::vector<std::string> errors;
    std::vector<uint8_t> guiCommands;  // after the start, after the stop
    const char* startLine;
  };
  const Case cases[] = {
      {"synthetic", 2, false, {}, {kGuiRestore, kGuiMinimise}, "[START] CameraController ::next::SW_RESTORE"},
      {"/dev/nonexistent",
       3,
       true,
       {"Cannot open /dev/nonexistent: No such file or directory", "Failed to start video device"},
       {kGuiMinimise},
       "[START] CameraController ::next::SW_MINIMIZE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    setenv("VISTREL_CAMERA", c.camera, 1);
    Prepared<CameraThreadController> controller;
    controller.Session()->userType = c.userType;
    controller.SetOnHoldMessage(c.onHold);
    std::thread cameraThread([&controller] { controller.CameraController(); });

    controller.PostCameraCommand(1, "");
    EXPECT_TRUE(Eventually([&] { return !controller.GuiCommands().empty(); }));
    const bool capturing = c.errors.empty();
    std::vector<SharedCameraFrame> previews;
    if (capturing) {
      EXPECT_TRUE(Eventually([&] {
        if (SharedCameraFrame frame = controller.LocalFrames().Take()) previews.push_back(frame);
        return previews.size() >= 3;
      }));
      for (const SharedCameraFrame& preview : previews) {
        EXPECT_EQ(preview->width, 640);
        EXPECT_EQ(preview->height, 480);
      }
    }
    controller.PostCameraCommand(2, "");
    EXPECT_TRUE(Eventually([&] { return controller.Cleanings() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    controller.StopEngine();
    cameraThread.join();

    EXPECT_EQ(controller.GuiCommands(), c.guiCommands);
    EXPECT_EQ(controller.Errors(), c.errors);
    const std::string log = controller.Log();
    EXPECT_NE(log.find(" CameraController ::next:: Main Message Loop "), std::string::npos);
    EXPECT_NE(log.find(c.startLine), std::string::npos);
    EXPECT_NE(log.find("[STOP] CameraController ::next::SW_MINIMIZE"), std::string::npos);
    EXPECT_EQ(log.find("VideoCodecHandler->InitEncoder = 0") != std::string::npos, capturing);
  }
  unsetenv("VISTREL_CAMERA");
}

// Frames taken from the preview over a while: none once capture has paused.
size_t PreviewFramesWithin(Prepared<CameraThreadController>& controller, std::chrono::milliseconds window) {
  controller.LocalFrames().Take();
  size_t frames = 0;
  const auto end = std::chrono::steady_clock::now() + window;
  while (std::chrono::steady_clock::now() < end) {
    if (controller.LocalFrames().Take()) ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return frames;
}

// Frames handed to the call's encoder over a while.
uint32_t EncoderFramesWithin(Prepared<CameraThreadController>& controller, std::chrono::milliseconds window) {
  const auto& captured = controller.Session()->statistics[SessionRecord::VideoCapturedCounter];
  const uint32_t before = captured;
  std::this_thread::sleep_for(window);
  return captured - before;
}

bool Logged(Prepared<CameraThreadController>& controller, const std::string& line, size_t times) {
  return CountOccurrences(controller.Log(), line) == times;
}

// Capture follows what its frames are for: the preview while the main window
// shows it, the encoder while a call sends video.
TEST(CameraThread, CapturePausesWhileTheMinimisedPreviewAndNoCallUseItsFrames) {
  constexpr std::chrono::milliseconds kWindow{300};
  const std::string paused = "Camera capture paused: the preview is not seen and no call sends video";
  const std::string resumed = "Camera capture resumed";
  setenv("VISTREL_CAMERA", "synthetic", 1);
  Prepared<CameraThreadController> controller;
  std::thread cameraThread([&controller] { controller.CameraController(); });
  controller.PostCameraCommand(1, "");
  ASSERT_TRUE(Eventually([&] { return controller.LocalFrames().HasWaiting(); }));

  controller.SetPreviewSeen(false);
  ASSERT_TRUE(Eventually([&] { return Logged(controller, paused, 1); }));
  EXPECT_EQ(PreviewFramesWithin(controller, kWindow), 0u);

  controller.UpdateCallState(true);
  ASSERT_TRUE(Eventually([&] { return Logged(controller, resumed, 1); }));
  EXPECT_GT(EncoderFramesWithin(controller, kWindow), 0u) << "a call's video needs the camera";
  EXPECT_EQ(PreviewFramesWithin(controller, kWindow), 0u) << "the preview is still not seen";

  controller.UpdateCallState(false);
  ASSERT_TRUE(Eventually([&] { return Logged(controller, paused, 2); }));
  controller.SetPreviewSeen(true);
  ASSERT_TRUE(Eventually([&] { return Logged(controller, resumed, 2); }));
  EXPECT_GT(PreviewFramesWithin(controller, kWindow), 0u);

  controller.StopEngine();
  cameraThread.join();
  const std::vector<std::string> errors = controller.Errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Failed to start video device"), 0);
  unsetenv("VISTREL_CAMERA");
}

// The thread sleeps without a period: only the command and the stop can
// end its wait, so a missed wake-up shows as a hang.
TEST(CameraThread, ACommandRunsAtOnceAndTheStopFlagEndsTheWait) {
  using std::chrono::steady_clock;
  constexpr std::chrono::seconds kMuchSooner{5};
  setenv("VISTREL_CAMERA", "synthetic", 1);
  Prepared<CameraThreadController> controller;
  std::thread cameraThread([&controller] { controller.CameraController(); });
  ASSERT_TRUE(Eventually([&] { return controller.Log().find(" CameraController ::next:: Main Message Loop ") !=
                                      std::string::npos; }));

  const auto posted = steady_clock::now();
  controller.PostCameraCommand(2, "");
  EXPECT_TRUE(Eventually([&] { return controller.Cleanings() == 1; }));
  EXPECT_LT(steady_clock::now() - posted, kMuchSooner);

  const auto stopped = steady_clock::now();
  controller.StopEngine();
  cameraThread.join();
  EXPECT_LT(steady_clock::now() - stopped, kMuchSooner);
  unsetenv("VISTREL_CAMERA");
}

// A camera that the test opens and closes, alone or (the automatic choice)
// with a stand-in behind it.
class ScriptedCameraController : public CameraThreadController {
 public:
  std::shared_ptr<ScriptedCameraSource::Script> camera = std::make_shared<ScriptedCameraSource::Script>();

  std::unique_ptr<MACVideoSourceManager> MakeCameraSource() override {
    auto source = std::make_unique<ScriptedCameraSource>(camera);
    if (!standIn_) return std::make_unique<MACVideoSourceManager>(std::move(source));
    return std::make_unique<MACVideoSourceManager>(std::make_unique<FallbackCameraSource>(
        std::move(source), "the scripted camera", std::make_unique<ScriptedCameraSource>(standIn_), MainLogPath()));
  }
  // The error boxes queued for the user, taken from the window commands.
  std::vector<std::string> Notices() {
    while (std::optional<GuiJob> job = GuiJobs().TakeFirst())
      if (job->command.message_code == kGuiErrorBox) notices_.push_back(job->command.message_text);
    return notices_;
  }

 protected:
  std::shared_ptr<ScriptedCameraSource::Script> standIn_;

 private:
  std::vector<std::string> notices_;
};

class ScriptedCameraWithStandIn : public ScriptedCameraController {
 public:
  ScriptedCameraWithStandIn() { standIn_ = std::make_shared<ScriptedCameraSource::Script>(); }
};

// A call placed while the window is minimised reopens the camera. When that
// brings nothing, or only the stand-in, the user is told once, and each
// later call tries the camera again, nothing in between.
template <typename Controller>
void LoseTheCameraForTwoCallsAndGetItBackInTheThird(const std::string& told, const std::string& resumeLine) {
  constexpr std::chrono::milliseconds kQuietSpell{200};
  Prepared<Controller> controller;
  ScriptedCameraSource::Script& camera = *controller.camera;
  std::thread cameraThread([&controller] { controller.CameraController(); });
  controller.PostCameraCommand(1, "");
  ASSERT_TRUE(Eventually([&] { return camera.running.load(); }));
  controller.SetPreviewSeen(false);
  ASSERT_TRUE(Eventually([&] { return !camera.running; }));

  camera.opens = false;
  for (int call = 2; call <= 3; ++call) {
    controller.UpdateCallState(true);
    ASSERT_TRUE(Eventually([&] { return camera.starts == call; }));
    ASSERT_TRUE(Eventually([&] { return CountOccurrences(controller.Log(), resumeLine) == size_t(call - 1); }));
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(camera.starts, call) << "tried again only when a use began";
    controller.UpdateCallState(false);
  }
  camera.opens = true;
  controller.UpdateCallState(true);
  ASSERT_TRUE(Eventually([&] { return camera.running.load(); }));
  ASSERT_TRUE(Eventually([&] { return CountOccurrences(controller.Log(), "Camera capture resumed\n") == 1; }));
  controller.StopEngine();
  cameraThread.join();

  EXPECT_EQ(camera.starts, 4);
  EXPECT_EQ(controller.Notices(), std::vector<std::string>{told});
  EXPECT_EQ(controller.Errors(), std::vector<std::string>{}) << "no alert of the source's own, no box that waits";
}

TEST(CameraThread, ACameraThatDoesNotReopenIsToldOnceAndTriedAgainAtTheNextCall) {
  LoseTheCameraForTwoCallsAndGetItBackInTheThird<ScriptedCameraController>(
      "Failed to start video device",
      "Camera capture not resumed: tried again when a call starts or the window is restored");
}

TEST(CameraThread, AStandInInTheCamerasPlaceIsToldOnceAndTheCameraTriedAgainAtTheNextCall) {
  LoseTheCameraForTwoCallsAndGetItBackInTheThird<ScriptedCameraWithStandIn>(
      "The camera could not be opened again: the other party sees a test pattern in its place.",
      "Camera capture resumed with the test pattern in the camera's place");
}

}  // namespace
