#include "client/ui/wxVistrel.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/slider.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "client/ui/wxCamBox.h"
#include "client/ui/wxCamPanel.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/video/RGB24Image.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/client/ui/ScreenTestSupport.h"

namespace {

// The front end with its windows and timers running, but no engine.
class FrontEnd : public Prepared<wxVistrel> {
 public:
  explicit FrontEnd(bool embed = false) {
    embed_ = embed;
    EXPECT_TRUE(CreateWindows());
    ShowMainWindow();
    StartTimers();
  }
  ~FrontEnd() override { MainWindow()->Destroy(); }
};

TEST(FrontEnd, TheMainWindowIsYourWebcamWithItsTwoControls) {
  FrontEnd frontEnd;
  wxCamBox* window = frontEnd.MainWindow();
  EXPECT_EQ(window->GetTitle(), "Your Webcam");
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetPosition().x, 0);
  const ControlDescriptorList& controls = window->Descriptors();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_NE(dynamic_cast<wxSlider*>(controls[0].window), nullptr);
  EXPECT_EQ(controls[0].label, "Mic");
  EXPECT_NE(dynamic_cast<wxBitmapButton*>(controls[1].window), nullptr);
  EXPECT_EQ(controls[1].imageName, "help.xpm");
}

TEST(FrontEnd, TheMicSliderSetsTheMicrophoneGainAsTheSpeakerVolumeSetsTheSpeakerGain) {
  FrontEnd frontEnd;
  auto* slider = static_cast<wxSlider*>(frontEnd.MainWindow()->Descriptors()[0].window);
  const struct {
    int percent;
    float gain;
  } cases[] = {{0, 0.01f}, {1, 0.0199f}, {50, 0.995f}, {100, 2.0f}};
  for (const auto& c : cases) {
    slider->SetValue(c.percent);
    Click(slider, wxEVT_SLIDER, c.percent);
    EXPECT_FLOAT_EQ(frontEnd.Audio()->MicGain(), c.gain) << c.percent;
    frontEnd.SetSpeakerVolume(c.percent);
    EXPECT_EQ(frontEnd.Audio()->SpeakerGain(), frontEnd.Audio()->MicGain()) << c.percent;
  }
}

TEST(FrontEnd, PromptsFromAnotherThreadAreShownAndAnswered) {
  struct Case {
    bool question;
    const char* button;
    const char* title;
    bool result;
  };
  for (const Case& c : {Case{false, "OK", "Application Warning", true}, Case{true, "Yes", "Question", true},
                        Case{true, "No", "Question", false}}) {
    SCOPED_TRACE(c.button);
    FrontEnd frontEnd;
    BoxAnswerer answerer(c.button);
    auto shown = std::async(std::launch::async,
                            [&] { return frontEnd.showMessage("Call from Bob?", 10000, 0, c.question, nullptr); });
    ASSERT_TRUE(RunEventsUntil([&] { return shown.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(shown.get(), c.result);
    EXPECT_EQ(answerer.LastTitle(), c.title);
  }
}

TEST(FrontEnd, AnErrorBoxAndAQuestionWaitingTogetherEachGetTheirOwnAnswer) {
  FrontEnd frontEnd;
  BoxAnswerer answerer("No");  // answers the question; the error box has only OK
  BoxAnswerer acknowledger("OK");
  auto error = std::async(std::launch::async, [&] {
    return frontEnd.PostGuiCommandAndWait(kGuiErrorBox, 0, "broken", 10000, 0);
  });
  auto question = std::async(std::launch::async, [&] { return frontEnd.showMessage("Call?", 10000, 0, true, nullptr); });
  ASSERT_TRUE(RunEventsUntil([&] {
    return error.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           question.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(error.get(), GuiAnswer::kYes);
  EXPECT_FALSE(question.get());
}

TEST(FrontEnd, ClosingTheMainWindowRequestsTheShutdownAndStopsTheCommands) {
  FrontEnd frontEnd;
  frontEnd.MainWindow()->Close();
  EXPECT_EQ(frontEnd.Session()->state, -1);
  frontEnd.PostGuiCommand(kGuiRestore);
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(frontEnd.GuiJobs().Size(), 1u);  // nothing runs commands for a closed window
}

// Two camera frames come before the tick: the newest is shown at the
// preview's size, with red and blue swapped.
TEST(FrontEnd, TheVideoTimerDrawsTheNewestLocalFrameWithRedAndBlueSwapped) {
  FrontEnd frontEnd;
  frontEnd.PushLocalVideoFrame(CameraFrameOf(1, 1, {1, 2, 3}));
  frontEnd.PushLocalVideoFrame(CameraFrameOf(2, 1, {10, 20, 30, 40, 50, 60}));
  wxCamPanel* panel = frontEnd.MainWindow()->VideoPanel();
  ASSERT_TRUE(RunEventsUntil([&] { return panel->HasPicture(); }));
  EXPECT_EQ(panel->FrameWidth(), 176);
  EXPECT_EQ(panel->FrameHeight(), 144);
  EXPECT_EQ(panel->RgbAt(0, 0), (std::array<uint8_t, 3>{30, 20, 10}));
  EXPECT_EQ(panel->RgbAt(87, 143), (std::array<uint8_t, 3>{30, 20, 10}));
  EXPECT_EQ(panel->RgbAt(88, 0), (std::array<uint8_t, 3>{60, 50, 40}));
  EXPECT_EQ(panel->RgbAt(175, 143), (std::array<uint8_t, 3>{60, 50, 40}));
  EXPECT_EQ(frontEnd.LocalFrames().Take(), nullptr);
}

// A minimised window's pictures are not even queued for the main thread,
// whose video timer would wake only to drop them; the restore's next
// picture is shown.
TEST(FrontEnd, AMinimisedMainWindowDrawsNoPreviewUntilItIsRestored) {
  FrontEnd frontEnd;
  wxCamBox* window = frontEnd.MainWindow();
  wxCamPanel* panel = window->VideoPanel();
  Iconize(window, true);
  frontEnd.PushLocalVideoFrame(CameraFrameOf(1, 1, {1, 2, 3}));
  EXPECT_FALSE(frontEnd.LocalFrames().HasWaiting());
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(panel->HasPicture());
  Iconize(window, false);
  frontEnd.PushLocalVideoFrame(CameraFrameOf(1, 1, {1, 2, 3}));
  ASSERT_TRUE(RunEventsUntil([&] { return panel->HasPicture(); }));
  EXPECT_EQ(panel->RgbAt(0, 0), (std::array<uint8_t, 3>{3, 2, 1}));
}

// The preview is the camera frame scaled by the design's sampling rule, in
// the window as it was before the frame reached the window timer unscaled.
TEST(FrontEnd, TheLocalPreviewIsTheFrameScaledTo176By144) {
  FrontEnd frontEnd;
  std::vector<uint8_t> bgr(640 * 480 * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7 / 3);
  std::vector<uint8_t> expected(176 * 144 * 3);
  ScaleRGB24(bgr.data(), 640, 480, expected.data(), 176, 144);
  frontEnd.PushLocalVideoFrame(CameraFrameOf(640, 480, bgr));
  wxCamPanel* panel = frontEnd.MainWindow()->VideoPanel();
  ASSERT_TRUE(RunEventsUntil([&] { return panel->HasPicture(); }));
  ASSERT_EQ(panel->FrameWidth(), 176);
  for (int y = 0; y < 144; ++y) {
    for (int x = 0; x < 176; ++x) {
      const uint8_t* pixel = &expected[(y * 176 + x) * 3];
      ASSERT_EQ(panel->RgbAt(x, y), (std::array<uint8_t, 3>{pixel[2], pixel[1], pixel[0]})) << x << ", " << y;
    }
  }
}

}  // namespace
