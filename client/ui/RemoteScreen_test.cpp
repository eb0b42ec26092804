#include "client/ui/RemoteScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/client/engine/TestController.h"
#include "testsupport/client/ui/ScreenCommandListener.h"

namespace {

constexpr time_t kStart = 1700000000;
constexpr uint32_t kSession = 0x01020304;
constexpr uint32_t kRemoteUser = 0x0A0B0C0D;
constexpr uint32_t kReceiver = 0x11121314;

// A screen set up for one stream whose commands go to the listener, on a
// clock that the test moves by hand.
struct ScreenOnClock {
  explicit ScreenOnClock(uint32_t port, int32_t localCode = 3, int32_t remoteCode = 3) {
    screen.Setup(scratch.File("log.txt"), kReceiver, kRemoteUser, kSession, port, 1, "Session", localCode,
                 remoteCode);
  }
  bool Tick() {
    clock->Set(clock->Now() + 1);
    return screen.OnTick();
  }

  ScratchFolder scratch;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  RemoteScreen screen{clock};
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

std::vector<uint8_t> Command(uint32_t counter, uint8_t code, const std::string& mode) {
  return ExpectedScreenCommand(counter, code, kSession, kRemoteUser, kReceiver, mode);
}

TEST(RemoteScreenWire, TheThirdTickReportsTheModeFromLoopbackWithCountersFromEleven) {
  ScreenCommandListener engine;
  ScreenOnClock stream(engine.Port());
  EXPECT_TRUE(engine.ReceiveAll(100).empty()) << "setup sends nothing";
  EXPECT_TRUE(stream.Tick());
  EXPECT_TRUE(stream.Tick());
  EXPECT_TRUE(engine.ReceiveAll(100).empty()) << "ticks 1 and 2 send nothing";

  EXPECT_TRUE(stream.Tick());
  std::vector<ReceivedDatagram> third = engine.ReceiveAll();
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].sourceAddress, "127.0.0.1");
  ASSERT_EQ(third[0].bytes.size(), 40u);
  const std::vector<uint8_t> expectedStart = Bytes({0, 0, 0, 0x0B, 0, 0, 0, 0x0B, 0, 0x0E, 0, 1});
  EXPECT_EQ(std::vector<uint8_t>(third[0].bytes.begin(), third[0].bytes.begin() + 12), expectedStart);
  EXPECT_EQ(third[0].bytes, Command(11, 173, "MODE_STANDARD"));

  // A second tick within the same second counts nothing: the next report
  // still needs three more seconds.
  EXPECT_FALSE(stream.screen.OnTick());
  EXPECT_TRUE(stream.Tick());
  EXPECT_TRUE(stream.Tick());
  EXPECT_TRUE(engine.ReceiveAll(100).empty());
  EXPECT_TRUE(stream.Tick());
  std::vector<ReceivedDatagram> sixth = engine.ReceiveAll();
  ASSERT_EQ(sixth.size(), 1u);
  EXPECT_EQ(sixth[0].bytes, Command(12, 173, "MODE_STANDARD"));
}

TEST(RemoteScreenWire, EachCloseSendsOneDeletionWithTheFollowingCounters) {
  ScreenCommandListener engine;
  ScreenOnClock stream(engine.Port(), -1, 3);
  RemoteScreen::OnCloseButton(&stream.screen, 0);
  RemoteScreen::OnCloseButton(&stream.screen, 0);
  std::vector<ReceivedDatagram> sent = engine.ReceiveAll();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, Command(11, 174, "MODE_MONITORING"));
  EXPECT_EQ(sent[1].bytes, Command(12, 174, "MODE_MONITORING"));
}

TEST(RemoteScreenWire, NothingIsSentToPortZeroOrAfterClosing) {
  ScreenCommandListener engine;
  ScreenOnClock toNowhere(0);
  EXPECT_TRUE(toNowhere.screen.CanSend());
  EXPECT_EQ(toNowhere.screen.SendModeCommand(174), 0);
  for (int i = 0; i < 3; ++i) toNowhere.Tick();

  ScreenOnClock closed(engine.Port());
  closed.screen.Close();
  closed.screen.Close();  // a second close finds nothing left to release
  EXPECT_FALSE(closed.screen.CanSend());
  EXPECT_EQ(closed.screen.SendModeCommand(174), 0);
  EXPECT_TRUE(engine.ReceiveAll(100).empty());
}

TEST(RemoteScreenOptions, Table) {
  struct Case {
    int32_t local, remote, normalLocal, normalRemote;
    const char* mode;
    bool maximize;
  };
  for (const Case& c : {Case{45, 22, 5, 2, "MODE_STANDARD", false}, Case{61, 3, 21, 3, "MODE_STANDARD", true},
                        Case{-1, 45, -1, 5, "MODE_MONITORING", false}, Case{-1, -1, -1, -1, "MODE_MONITORING", false},
                        Case{3, -2, 3, -2, "MODE_JUMBOMONITORING", false},
                        Case{-1, -2, -1, -2, "MODE_MONITORING", false}, Case{-2, -1, -2, -1, "MODE_MONITORING", false},
                        Case{7, 0, 7, 0, "MODE_STANDARD", true}, Case{6, 0, 6, 0, "MODE_STANDARD", false},
                        Case{40, 20, 20, 20, "MODE_STANDARD", true}, Case{27, 0, 7, 0, "MODE_STANDARD", true}}) {
    ScreenOnClock stream(0, c.local, c.remote);
    SCOPED_TRACE(std::to_string(c.local) + "/" + std::to_string(c.remote));
    EXPECT_EQ(stream.screen.LocalOptionsCode(), c.normalLocal);
    EXPECT_EQ(stream.screen.RemoteOptionsCode(), c.normalRemote);
    EXPECT_EQ(stream.screen.ModeText(), c.mode);
    EXPECT_EQ(stream.screen.MaximizeFlag(), c.maximize);
  }
}

TEST(RemoteScreenOptions, SetupLogsTheNormalisedCodesAndTheStream) {
  ScreenOnClock stream(61115, 45, 22);
  EXPECT_NE(ReadWholeFile(stream.scratch.File("log.txt"))
                .find("---ThreadRemotePlayerReceiver---local_usr_options_code=5 ---  user_Remote_ID=168496141  --- "
                      "remote_usr_options_code =2  SenderPort=61115  Session_SSRC=16909060 \n"),
            std::string::npos);
}

// The texts that successive ticks show after `info` arrived.
std::vector<std::string> CountdownTexts(const std::string& info, int ticks) {
  ScreenOnClock stream(0);
  if (!info.empty()) {
    EXPECT_TRUE(stream.screen.SetSessionInfo(info));
  }
  std::vector<std::string> texts;
  for (int i = 0; i < ticks; ++i) {
    EXPECT_TRUE(stream.Tick());
    texts.push_back(stream.screen.CountdownText());
  }
  return texts;
}

TEST(RemoteScreenCountdown, Table) {
  struct Case {
    std::string info;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{"7384", {"02:03:04", "02:03:03"}}, Case{"360000|", {"99:00:00", "99:59:59"}},
                        Case{"2", {"00:00:02", "00:00:01", "00:00", "00:00"}}, Case{"", {"", "", ""}},
                        Case{"x|abc", {"", ""}},  // no digits: 0, nothing has run down
                        Case{"99999999999", {"99:14:07"}}}) {
    SCOPED_TRACE(c.info);
    EXPECT_EQ(CountdownTexts(c.info, static_cast<int>(c.texts.size())), c.texts);
  }
}

TEST(RemoteScreenCountdown, AnEmptyTextChangesNothingAndARemainingTimeBeyondTheRangeSaturates) {
  ScreenOnClock stream(0);
  EXPECT_FALSE(stream.screen.SetSessionInfo(""));
  EXPECT_EQ(stream.screen.Countdown(), -1);
  EXPECT_TRUE(stream.screen.SetSessionInfo("4294967296000|"));
  EXPECT_EQ(stream.screen.Countdown(), 2147483647);
}

TEST(RemoteScreenChooseWindowSize, Table) {
  struct Case {
    bool enlarge;
    uint16_t client;
    int frameWidth, frameHeight;
    uint16_t width, height;
  };
  for (const Case& c : {Case{false, 400, 640, 480, 512, 384}, Case{false, 1000, 1920, 1080, 1280, 960},
                        Case{false, 500, 128, 96, 192, 144}, Case{true, 500, 128, 96, 320, 240},
                        Case{false, 500, 176, 144, 308, 252}, Case{true, 500, 176, 144, 352, 288},
                        Case{false, 100, 320, 240, 320, 240}, Case{true, 600, 320, 240, 544, 408},
                        Case{false, 100, 352, 288, 352, 288}, Case{true, 800, 352, 288, 660, 540},
                        Case{false, 90, 640, 480, 0, 0}, Case{false, 600, 640, 480, 640, 480},
                        Case{false, 300, 704, 576, 352, 288}, Case{true, 1000, 640, 480, 768, 576},
                        Case{true, 150, 704, 576, 0, 0}, Case{true, 50, 320, 240, 0, 0},
                        Case{false, 400, 0, 480, 0, 0}, Case{false, 400, 640, -1, 0, 0}}) {
    uint16_t width = 1;
    uint16_t height = 1;
    RemoteScreen::ChooseWindowSize(c.enlarge, c.client, c.frameWidth, c.frameHeight, width, height);
    EXPECT_EQ(width, c.width) << c.frameWidth << "x" << c.frameHeight << " in " << c.client;
    EXPECT_EQ(height, c.height) << c.frameWidth << "x" << c.frameHeight << " in " << c.client;
  }
}

}  // namespace
