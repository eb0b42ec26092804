#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/bmpbuttn.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client/ui/DrawPosition.h"
#include "client/ui/RemoteScreen.h"
#include "client/ui/wxCamBox.h"
#include "client/ui/wxCamPanel.h"
#include "client/ui/wxVistrel.h"
#include "media/video/I420Picture.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/client/ui/ScreenCommandListener.h"
#include "testsupport/client/ui/ScreenTestSupport.h"
#include "testsupport/media/video/TestI420Pictures.h"

namespace {

using std::chrono::milliseconds;

constexpr uint32_t kPeer = 77;
constexpr uint32_t kLocalUser = 5;
constexpr uint32_t kSession = 4242;

// The front end with its windows and timers running, but no engine; it keeps
// the speaker volumes it is given.
class ScreensFrontEnd : public Prepared<wxVistrel> {
 public:
  explicit ScreensFrontEnd(bool embed = false) {
    embed_ = embed;
    EXPECT_TRUE(CreateWindows());
    ShowMainWindow();
    StartTimers();
  }
  ~ScreensFrontEnd() override { MainWindow()->Destroy(); }
  using wxVistrel::OnVideoTimer;

  void SetSpeakerVolume(int percent) override { volumes.push_back(percent); }

  // Queued as the video path queues: the video timer is woken for it.
  void QueueRemote(const ImageUnit& entry) {
    RemoteFrames().Push(entry);
    FramesQueued();
  }

  // The video path's open event: no pixels, the new player record as context.
  void PushOpenEvent(uint16_t port) {
    auto* record = new PlayerRecord();
    record->receiverId = kLocalUser;
    record->senderId = kPeer;
    record->sessionId = kSession;
    record->port = port;
    record->label = "Session";
    record->optionsCode = 3;
    record->logPath = MainLogPath();
    ImageUnit entry;
    entry.Sender_ID = kPeer;
    entry.context = record;
    QueueRemote(entry);
  }
  // A picture as the video receiver thread hands it over.
  void PushPicture(I420Picture picture) {
    ImageUnit entry;
    entry.Sender_ID = kPeer;
    entry.width = picture.Width();
    entry.height = picture.Height();
    entry.length = static_cast<uint32_t>(picture.Bytes());
    entry.data_buffer = picture.Release();
    QueueRemote(entry);
  }
  void PushText(const std::string& text) {
    ImageUnit entry;
    entry.Sender_ID = kPeer;
    entry.message_text = text;
    QueueRemote(entry);
  }
  // `hangUp`: the close of the sender's hang-up (code 139).
  void PushCloseEvent(bool hangUp = false) {
    ImageUnit entry;
    entry.Sender_ID = kPeer;
    entry.abort = true;
    if (hangUp) entry.message_code = 139;
    QueueRemote(entry);
  }
  RemoteScreen* PeerScreen() const {
    for (const auto& screen : RemoteScreens())
      if (screen->RemoteUserId() == kPeer) return screen.get();
    return nullptr;
  }
  bool PeerWindowShown() {
    return RunEventsUntil([&] { return PeerScreen() != nullptr && PeerScreen()->Window() != nullptr; });
  }

  std::vector<int> volumes;
};

// Four flat quadrants whose red and blue differ.
const Quadrants kQuadrants{{200, 30, 10}, {20, 180, 240}, {250, 250, 40}, {60, 0, 130}};
const Rgb kBlack = {0, 0, 0};
// A colour through I420 and back is off by a few steps.
constexpr int kConversionTolerance = 3;

// What the display shows in a window's client area, taken by an outside
// program from the root window.
class ScreenGrab {
 public:
  explicit ScreenGrab(wxWindow* window) {
    const wxPoint origin = window->GetScreenPosition();
    const wxSize size = window->GetClientSize();
    const std::string path = scratch_.File("grab.ppm");
    const std::string command = "import -window root -crop " + std::to_string(size.x) + "x" +
                                std::to_string(size.y) + "+" + std::to_string(origin.x) + "+" +
                                std::to_string(origin.y) + " -depth 8 ppm:" + path;
    if (std::system(command.c_str()) != 0) return;
    const std::string bytes = ReadWholeFile(path);
    int maximum = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width_, &height_, &maximum, &consumed) != 3) return;
    pixels_ = bytes.substr(static_cast<size_t>(consumed) + 1);
    if (pixels_.size() != static_cast<size_t>(width_) * height_ * 3) pixels_.clear();
  }
  bool Taken() const { return !pixels_.empty(); }
  Rgb At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
    return {uint8_t(pixels_[at]), uint8_t(pixels_[at + 1]), uint8_t(pixels_[at + 2])};
  }

 private:
  ScratchFolder scratch_;
  int width_ = 0;
  int height_ = 0;
  std::string pixels_;
};

std::vector<uint8_t> Command(uint32_t counter, uint8_t code) {
  return ExpectedScreenCommand(counter, code, kSession, kPeer, kLocalUser, "MODE_STANDARD");
}

TEST(RemoteScreens, AnOpenEventMakesTheRemoteWindowWithItsThreeControls) {
  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd;
  frontEnd.PushOpenEvent(engine.Port());
  ASSERT_TRUE(frontEnd.PeerWindowShown());
  wxCamBox* window = frontEnd.PeerScreen()->Window();
  EXPECT_EQ(window->GetTitle(), "Remote");
  EXPECT_TRUE(window->IsShown());
  ASSERT_NE(frontEnd.PeerScreen()->Record(), nullptr);
  EXPECT_EQ(frontEnd.PeerScreen()->Record()->sessionId, kSession);

  const ControlDescriptorList& controls = window->Descriptors();
  ASSERT_EQ(controls.size(), 3u);
  auto* slider = dynamic_cast<wxSlider*>(controls[0].window);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(controls[0].label, "Vol");
  EXPECT_EQ(wxSize(controls[0].width, controls[0].height), wxSize(110, 28));
  auto* countdown = dynamic_cast<wxStaticText*>(controls[1].window);
  ASSERT_NE(countdown, nullptr);
  EXPECT_EQ(countdown->GetLabel(), "00:00:00");
  EXPECT_NE(dynamic_cast<wxBitmapButton*>(controls[2].window), nullptr);
  EXPECT_EQ(controls[2].imageName, "stop.xpm");

  Click(slider, wxEVT_SLIDER, 30);
  EXPECT_EQ(frontEnd.volumes, std::vector<int>{30});

  // Later entries of the sender find the same screen; nothing was sent yet.
  frontEnd.PushOpenEvent(engine.Port());
  RunEventsUntil([] { return false; }, milliseconds(150));
  EXPECT_EQ(frontEnd.RemoteScreens().size(), 1u);
  EXPECT_TRUE(engine.ReceiveAll(100).empty());
}

TEST(RemoteScreens, APictureIsFittedToThePanelAndShownCentredOnBlackInItsOwnColours) {
  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd;
  frontEnd.PushOpenEvent(engine.Port());
  ASSERT_TRUE(frontEnd.PeerWindowShown());
  wxCamPanel* panel = frontEnd.PeerScreen()->Window()->VideoPanel();
  RunEventsUntil([] { return false; }, milliseconds(300));  // the window settles at its size

  frontEnd.PushPicture(kQuadrants.Picture(640, 480));
  ASSERT_TRUE(RunEventsUntil([&] { return panel->HasPicture(); }));
  uint16_t width = 0;
  uint16_t height = 0;
  RemoteScreen::ChooseWindowSize(false, panel->GetClientHeight(), 640, 480, width, height);
  ASSERT_GT(width, 0);
  EXPECT_EQ(panel->FrameWidth(), width);
  EXPECT_EQ(panel->FrameHeight(), height);
  EXPECT_EQ(static_cast<uint32_t>(frontEnd.Session()->statistics[SessionRecord::VideoRemoteConsumCounter]), 1u);

  RunEventsUntil([] { return false; }, milliseconds(300));
  panel->Redraw(true);
  panel->Update();
  const ScreenGrab grab(panel);
  ASSERT_TRUE(grab.Taken());
  const wxSize client = panel->GetClientSize();
  const DrawPosition at = CentredDrawPosition(client.x, client.y, width, height);
  ASSERT_GT(at.x, 0);  // the panel is wider than the picture
  const int right = at.x + width - 1;
  const int bottom = at.y + height - 1;
  const auto shows = [&](int x, int y, const Rgb& colour) {
    const Rgb shown = grab.At(x, y);
    EXPECT_TRUE(Near(shown, colour, kConversionTolerance)) << shown << " at " << x << "," << y << ", not " << colour;
  };
  shows(at.x, at.y, kQuadrants.topLeft);
  shows(right, at.y, kQuadrants.topRight);
  shows(at.x, bottom, kQuadrants.bottomLeft);
  shows(right, bottom, kQuadrants.bottomRight);
  shows(at.x + width / 4, at.y + height / 4, kQuadrants.topLeft);
  shows(at.x + 3 * width / 4, at.y + 3 * height / 4, kQuadrants.bottomRight);
  EXPECT_EQ(grab.At(at.x - 1, at.y + height / 2), kBlack);
  EXPECT_EQ(grab.At(right + 1, at.y + height / 2), kBlack);
}

TEST(RemoteScreens, ASessionTextStartsTheCountdownThatANewSecondShows) {
  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd;
  frontEnd.PushOpenEvent(engine.Port());
  ASSERT_TRUE(frontEnd.PeerWindowShown());
  wxCamBox* window = frontEnd.PeerScreen()->Window();
  frontEnd.PushText("7384|");
  RunEventsUntil([] { return false; }, milliseconds(150));
  EXPECT_EQ(window->StatusText()->GetLabel(), "00:00:00");  // the same second

  frontEnd.TestClock().Set(frontEnd.TestClock().Now() + 1);
  frontEnd.PushText("7384|");
  EXPECT_TRUE(RunEventsUntil([&] { return window->StatusText()->GetLabel() == "02:03:04"; }));
}

TEST(RemoteScreens, CloseAnnouncesTheEndAndTheCloseEventRemovesTheWindowForGood) {
  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd;
  frontEnd.PushOpenEvent(engine.Port());
  ASSERT_TRUE(frontEnd.PeerWindowShown());
  wxCamBox* window = frontEnd.PeerScreen()->Window();

  Click(window->Descriptors()[2].window);  // "Close"
  window->Close();                         // the close box
  std::vector<ReceivedDatagram> sent = engine.ReceiveAll();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sourceAddress, "127.0.0.1");
  EXPECT_EQ(sent[0].bytes, Command(11, 174));
  EXPECT_EQ(sent[1].bytes, Command(12, 174));
  EXPECT_FALSE(window->IsShown());

  // A click still queued for the window when the close event deletes the
  // screen reaches nothing.
  wxCommandEvent* late = new wxCommandEvent(wxEVT_BUTTON, window->Descriptors()[2].window->GetId());
  late->SetEventObject(window->Descriptors()[2].window);
  window->GetEventHandler()->QueueEvent(late);
  frontEnd.PushCloseEvent();
  ScreensFrontEnd::OnVideoTimer(&frontEnd);
  EXPECT_TRUE(frontEnd.RemoteScreens().empty());
  ASSERT_TRUE(RunEventsUntil([] {
    for (wxWindow* open : wxTopLevelWindows)
      if (open->GetLabel() == "Remote") return false;
    return true;
  }));
  EXPECT_TRUE(engine.ReceiveAll(100).empty());

  // Without a screen and without a record, a picture has nowhere to go.
  frontEnd.PushPicture(kQuadrants.Picture(4, 4));
  ASSERT_TRUE(RunEventsUntil([&] { return frontEnd.Log().find("ERR... NOT FOUND [vScreen]") != std::string::npos; }));
  EXPECT_TRUE(frontEnd.RemoteScreens().empty());
}

// A minimised remote window has the video path hold its sender's pictures
// back; a restore, or the screen's end, lets them come again.
TEST(RemoteScreens, AMinimisedWindowHoldsItsSendersPicturesBackUntilItIsRestoredOrGone) {
  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd;
  frontEnd.PushOpenEvent(engine.Port());
  ASSERT_TRUE(frontEnd.PeerWindowShown());
  wxCamBox* window = frontEnd.PeerScreen()->Window();
  const HiddenScreens& hidden = frontEnd.HiddenRemoteScreens();
  EXPECT_FALSE(hidden.IsHidden(kPeer));
  Iconize(window, true);
  EXPECT_TRUE(hidden.IsHidden(kPeer));
  Iconize(window, false);
  EXPECT_FALSE(hidden.IsHidden(kPeer));

  Iconize(window, true);
  frontEnd.PushCloseEvent();
  ASSERT_TRUE(RunEventsUntil([&] { return frontEnd.RemoteScreens().empty(); }));
  EXPECT_FALSE(hidden.IsHidden(kPeer)) << "the sender's next screen starts seen";
}

// After the sender's hang-up the window closes as its close box would and
// reports the end once; a screen closed because its call is over or replaced
// reports nothing, which would end whatever call runs now.
TEST(RemoteScreens, OnlyTheHangUpsCloseEventReportsTheEndOfAWindowStillOpen) {
  for (const bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp);
    ScreenCommandListener engine;
    ScreensFrontEnd frontEnd;
    frontEnd.PushOpenEvent(engine.Port());
    ASSERT_TRUE(frontEnd.PeerWindowShown());
    frontEnd.PushCloseEvent(hangUp);
    ASSERT_TRUE(RunEventsUntil([&] { return frontEnd.RemoteScreens().empty(); }));
    std::vector<ReceivedDatagram> sent = engine.ReceiveAll();
    ASSERT_EQ(sent.size(), hangUp ? 1u : 0u);
    if (hangUp) {
      EXPECT_EQ(sent[0].bytes, Command(11, 174));
    }
  }
}

// The embedded mode: pictures and barge-in texts for the peer go to the
// remote picture's map.
class EmbeddedScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    frontEnd.PushOpenEvent(engine.Port());
    ASSERT_TRUE(frontEnd.PeerWindowShown());
    frontEnd.PushPicture(kQuadrants.Picture(4, 2));
    ASSERT_TRUE(RunEventsUntil([&] { return MapBytes().substr(0, 1) == "\x01"; }));
    EXPECT_FALSE(frontEnd.PeerScreen()->Window()->IsShown());  // the renderer shows the picture
    TakePicture();
  }
  std::string MapPath() const { return frontEnd.DataFolder() + "remote.video.map"; }
  std::string MapBytes() const { return ReadWholeFile(MapPath()); }
  // The reader's side: takes the content.
  void TakePicture() {
    const int descriptor = open(MapPath().c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    const char free = 0;
    EXPECT_EQ(pwrite(descriptor, &free, 1, 0), 1);
    close(descriptor);
  }
  void ShowBargeinText(uint16_t mode) {
    frontEnd.SetBargeinMode(mode);
    job_unit_context job;
    job.Sender_ID = kPeer;
    job.message_code = 1;
    EXPECT_TRUE(frontEnd.showMessage("Barge-in", 66000, 0, false, &job));
  }

  ScreenCommandListener engine;
  ScreensFrontEnd frontEnd{true};
};

TEST_F(EmbeddedScreens, ABargeinTextDuringModeOneLandsInTheMapWithTheLargestDisplayTime) {
  ShowBargeinText(1);
  ASSERT_TRUE(RunEventsUntil([&] { return MapBytes().substr(0, 1) == "\x0B"; }));
  EXPECT_EQ(MapBytes().substr(0, 14), std::string("\x0B\x00\x09\xFF\xFF" "Barge-in\0", 14));
}

TEST_F(EmbeddedScreens, ATextWithoutABargeinIsNotDelivered) {
  const std::string before = MapBytes();
  ShowBargeinText(0);
  ASSERT_TRUE(RunEventsUntil(
      [&] { return frontEnd.Log().find("ERR... TEXT NOT DELIVERED [vScreen]") != std::string::npos; }));
  EXPECT_EQ(MapBytes(), before);
}

}  // namespace
