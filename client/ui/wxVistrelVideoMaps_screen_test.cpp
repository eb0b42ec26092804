#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "client/ui/wxCamBox.h"
#include "client/ui/wxCamPanel.h"
#include "client/ui/wxVistrel.h"
#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/client/ui/ScreenTestSupport.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The front end in the embedded mode with its windows and timers running, but
// no engine; its shutdown stops after the maps, before the engine's part.
class EmbeddedFrontEnd : public Prepared<wxVistrel> {
 public:
  EmbeddedFrontEnd() {
    embed_ = true;
    stopping_ = true;
    EXPECT_TRUE(CreateWindows());
    ShowMainWindow();
    StartTimers();
  }
  ~EmbeddedFrontEnd() override { MainWindow()->Destroy(); }
  using wxVistrel::IsRemoteVideoMapOpen;

  std::string LocalMapPath() const { return DataFolder() + "local.video.map"; }
  std::string RemoteMapPath() const { return DataFolder() + "remote.video.map"; }

  // A picture of one colour: `stamp` in every byte.
  void PushLocalFrame(uint8_t stamp) {
    PushLocalVideoFrame(CameraFrameOf(640, 480, std::vector<uint8_t>(640 * 480 * 3, stamp)));
  }
};

// Long enough for the video timer to tick.
void RunATick() {
  RunEventsUntil([] { return false; }, milliseconds(3 * wxVistrel::kTimerPeriodMs / 2));
}

uint8_t MapState(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  return bytes.empty() ? 0xFF : static_cast<uint8_t>(bytes[0]);
}

TEST(EmbeddedFrontEnd, LocalFramesGoToTheLocalMapInsteadOfTheWindow) {
  EmbeddedFrontEnd frontEnd;
  frontEnd.PushLocalVideoFrame(CameraFrameOf(2, 1, {10, 20, 30, 40, 50, 60}));

  ASSERT_TRUE(RunEventsUntil([&] { return MapState(frontEnd.LocalMapPath()) == 1; }));
  // 256 x 192: the left half of each row is the first pixel.
  const std::string map = ReadWholeFile(frontEnd.LocalMapPath());
  EXPECT_EQ(map.substr(0, 11), std::string("\x01\x01\x00\x00\xC0\x0A\x14\x1E\x0A\x14\x1E", 11));
  EXPECT_EQ(map.substr(5 + 128 * 3, 3), "\x28\x32\x3C");
  EXPECT_FALSE(frontEnd.MainWindow()->VideoPanel()->HasPicture());
  EXPECT_FALSE(frontEnd.IsRemoteVideoMapOpen());
}

TEST(EmbeddedFrontEnd, TheShutdownGivesASilentReaderItsTimeThenClosesTheMapForTheRestOfTheRun) {
  EmbeddedFrontEnd frontEnd;
  frontEnd.PushLocalFrame(7);
  ASSERT_TRUE(RunEventsUntil([&] { return MapState(frontEnd.LocalMapPath()) == 1; }));
  struct stat before {};
  ASSERT_EQ(stat(frontEnd.LocalMapPath().c_str(), &before), 0);

  frontEnd.Shutdown();
  std::vector<microseconds> expected{milliseconds(360)};
  expected.insert(expected.end(), 50, milliseconds(20));
  EXPECT_EQ(frontEnd.TestClock().Pauses(), expected);
  const std::string closed = std::string(1, '\x02') + std::string(1216516, '\0');
  EXPECT_EQ(ReadWholeFile(frontEnd.LocalMapPath()), closed);
  EXPECT_FALSE(std::filesystem::exists(frontEnd.RemoteMapPath()));  // no remote picture came

  // The video timer keeps running; later frames touch nothing.
  frontEnd.PushLocalFrame(8);
  RunATick();
  struct stat after {};
  ASSERT_EQ(stat(frontEnd.LocalMapPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadWholeFile(frontEnd.LocalMapPath()), closed);
  EXPECT_EQ(CountOccurrences(frontEnd.Log(), "ENTER VMAP"), 1u);
}

TEST(EmbeddedFrontEnd, AReaderProcessTakesWholePicturesInOrderUntilTheMapIsClosed) {
  EmbeddedFrontEnd frontEnd;
  const std::string command = std::string("/usr/bin/python3 ") + VISTREL_SOURCE_DIR +
                              "/client/videomaps/video_map_reader.py " + frontEnd.LocalMapPath() + " 30";
  FILE* reader = popen(command.c_str(), "r");
  ASSERT_NE(reader, nullptr);

  // The writer drops what arrives while the reader has not taken the last
  // picture: the reader sees a growing subset of the stamps.
  for (int stamp = 1; stamp <= 40; ++stamp) {
    frontEnd.PushLocalFrame(static_cast<uint8_t>(stamp));
    RunATick();
  }
  // The shutdown runs on the manager thread while the main thread draws.
  auto shutdown = std::async(std::launch::async, [&] { frontEnd.Shutdown(); });
  for (int stamp = 41; stamp <= 60; ++stamp) frontEnd.PushLocalFrame(static_cast<uint8_t>(stamp));
  ASSERT_TRUE(RunEventsUntil([&] { return shutdown.wait_for(milliseconds(0)) == std::future_status::ready; }));

  char line[65536] = {};
  const std::string seen = fgets(line, sizeof line, reader) != nullptr ? line : "";
  EXPECT_EQ(pclose(reader), 0) << seen;
  EXPECT_NE(seen.find("\"mode\": \"0o600\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"sizes\": [[256, 192]]"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"whole\": true"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"increasing\": true"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"closed\": true, \"area_zeroed\": true"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\"pictures\": 0,"), std::string::npos) << seen;
}

}  // namespace
