#include "client/videomaps/VideoMap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "testsupport/client/engine/TestController.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::vector<uint8_t> Pattern(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return pixels;
}

// A map in a scratch data folder, read back through the file as another
// process sees it.
class MapFixture : public testing::Test {
 protected:
  std::string MapPath() const { return scratch_.File("local.video.map"); }
  std::string LogPath() const { return scratch_.File("main.log"); }
  std::string Bytes() const { return ReadWholeFile(MapPath()); }
  uint8_t State() const { return static_cast<uint8_t>(Bytes().at(0)); }
  std::string Header() const { return Bytes().substr(0, VideoMap::kHeaderBytes); }
  std::string Area(size_t length, size_t from = 0) const {
    return Bytes().substr(VideoMap::kHeaderBytes + from, length);
  }
  // What the reader does once it has taken the content.
  void ReaderStores(uint8_t state) const {
    const int descriptor = open(MapPath().c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pwrite(descriptor, &state, 1, 0), 1);
    close(descriptor);
  }
  bool Write(const std::vector<uint8_t>& pixels, int width, int height, bool swap = false) {
    return map_.WriteFrameToMap(swap, pixels.data(), width, height, LogPath());
  }

  ScratchFolder scratch_;
  FakeClock clock_{1700000000};
  VideoMap map_{MapPath(), "local"};
};

std::string Text(std::initializer_list<int> bytes) {
  std::string text;
  for (int byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

TEST_F(MapFixture, ALocalPictureIsWrittenUnchangedAfterItsHeaderAndLeavesTheRestOfTheArea) {
  ASSERT_TRUE(Write(std::vector<uint8_t>(VideoMap::kAreaBytes, 0xEE), 704, 576));
  ReaderStores(VideoMap::kFree);
  const std::vector<uint8_t> pixels = Pattern(256, 192);
  ASSERT_TRUE(Write(pixels, 256, 192));

  EXPECT_EQ(Bytes().size(), VideoMap::kFileBytes);
  EXPECT_EQ(Header(), Text({0x01, 0x01, 0x00, 0x00, 0xC0}));
  EXPECT_EQ(Area(147456), std::string(pixels.begin(), pixels.end()));
  EXPECT_EQ(Area(VideoMap::kAreaBytes - 147456, 147456), std::string(VideoMap::kAreaBytes - 147456, '\xEE'));
}

TEST_F(MapFixture, ARemotePictureHasRedAndBlueSwapped) {
  ASSERT_TRUE(Write({10, 20, 30, 40, 50, 60}, 2, 1, true));
  EXPECT_EQ(Header(), Text({0x01, 0x00, 0x02, 0x00, 0x01}));
  EXPECT_EQ(Area(6), Text({30, 20, 10, 60, 50, 40}));
}

TEST_F(MapFixture, APictureWaitsForTheReaderAndIsDroppedMeanwhile) {
  ASSERT_TRUE(Write(Pattern(4, 4), 4, 4));
  EXPECT_FALSE(Write(std::vector<uint8_t>(8 * 8 * 3, 1), 8, 8));
  EXPECT_EQ(Header(), Text({0x01, 0x00, 0x04, 0x00, 0x04}));
  ReaderStores(VideoMap::kFree);
  EXPECT_TRUE(Write(std::vector<uint8_t>(8 * 8 * 3, 1), 8, 8));
  EXPECT_EQ(Header(), Text({0x01, 0x00, 0x08, 0x00, 0x08}));
}

TEST_F(MapFixture, OnlyPicturesThatFitTheAreaAndTheFieldsAreWritten) {
  struct Case {
    int width, height;
    bool written;
  };
  for (const Case& c : {Case{704, 576, true}, Case{705, 576, false}, Case{70000, 1, false}, Case{1, 70000, false},
                        Case{0, 5, false}, Case{5, -1, false}}) {
    const size_t bytes = c.width > 0 && c.height > 0 ? static_cast<size_t>(c.width) * c.height * 3 : 3;
    EXPECT_EQ(Write(std::vector<uint8_t>(bytes, 9), c.width, c.height), c.written) << c.width << "x" << c.height;
    EXPECT_EQ(State(), c.written ? VideoMap::kPicture : VideoMap::kFree);
    ReaderStores(VideoMap::kFree);
  }
  EXPECT_FALSE(map_.WriteFrameToMap(false, nullptr, 4, 4, LogPath()));
}

TEST_F(MapFixture, TextsCarryTheirLengthAndDisplayTimeWithinSixteenBits) {
  struct Case {
    size_t length;
    int displayTime;
    std::string header;
  };
  for (const Case& c :
       {Case{5, 10, Text({0x0B, 0x00, 0x06, 0x00, 0x0A})}, Case{5, 70000, Text({0x0B, 0x00, 0x06, 0xFF, 0xFF})},
        Case{70000, 3, Text({0x0B, 0xFF, 0xFF, 0x00, 0x03})}}) {
    const std::string text(c.length, 'h');
    ASSERT_TRUE(map_.PushStringToFrontMap(text, c.displayTime, clock_, LogPath()));
    EXPECT_EQ(Header(), c.header) << c.length << " " << c.displayTime;
    const size_t kept = std::min<size_t>(c.length, 65534);
    EXPECT_EQ(Area(kept + 1), text.substr(0, kept) + '\0');
    ReaderStores(VideoMap::kFree);
  }
  EXPECT_TRUE(clock_.Pauses().empty());  // a free map takes a text at once
  EXPECT_EQ(CountOccurrences(ReadWholeFile(LogPath()), "PushStringTo FrontMap [END]  -> duration:10    buf:hhhhh "), 1u);
}

TEST_F(MapFixture, ATextOverwritesAnUntakenPictureAfterTwoSeconds) {
  ASSERT_TRUE(Write(Pattern(4, 4), 4, 4));
  ASSERT_TRUE(map_.PushStringToFrontMap("hello", 10, clock_, LogPath()));
  EXPECT_EQ(clock_.Pauses(), std::vector<microseconds>(100, milliseconds(20)));
  EXPECT_EQ(Header(), Text({0x0B, 0x00, 0x06, 0x00, 0x0A}));
  EXPECT_EQ(Area(6), std::string("hello", 6));
}

TEST_F(MapFixture, TheReleaseWaitsASecondForASilentReaderThenClosesTheMapForGood) {
  ASSERT_TRUE(Write(Pattern(256, 192), 256, 192));
  struct stat before {};
  ASSERT_EQ(stat(MapPath().c_str(), &before), 0);
  map_.Release(clock_);

  EXPECT_EQ(clock_.Pauses(), std::vector<microseconds>(50, milliseconds(20)));
  EXPECT_EQ(Bytes(), std::string(1, '\x02') + std::string(VideoMap::kFileBytes - 1, '\0'));
  EXPECT_FALSE(map_.IsOpen());

  // Frames and texts after the release touch nothing.
  EXPECT_FALSE(Write(Pattern(256, 192), 256, 192));
  EXPECT_FALSE(map_.PushStringToFrontMap("late", 10, clock_, LogPath()));
  struct stat after {};
  ASSERT_EQ(stat(MapPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(State(), VideoMap::kClosed);
  EXPECT_EQ(CountOccurrences(ReadWholeFile(LogPath()), "ENTER VMAP"), 1u);
}

TEST_F(MapFixture, AReleaseWithoutAMapLeavesNoFileNow) {
  map_.Release(clock_);
  EXPECT_TRUE(clock_.Pauses().empty());
  EXPECT_FALSE(Write(Pattern(4, 4), 4, 4));
  EXPECT_FALSE(std::filesystem::exists(MapPath()));
}

TEST_F(MapFixture, AMapFileIsItsOwnersOnly) {
  const mode_t old = umask(0);
  ASSERT_TRUE(Write(Pattern(4, 4), 4, 4));
  umask(old);
  struct stat status {};
  ASSERT_EQ(lstat(MapPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.Path()), {}), 2);  // no temporary left
}

TEST_F(MapFixture, AFolderAtTheMapsPathDropsEveryFrameAndEachTriesAgain) {
  std::filesystem::create_directory(MapPath());
  EXPECT_FALSE(Write(Pattern(4, 4), 4, 4));
  EXPECT_FALSE(Write(Pattern(4, 4), 4, 4));
  const std::string log = ReadWholeFile(LogPath());
  EXPECT_EQ(CountOccurrences(log, "!!!!!!!!!!!! ENTER VMAP  for local !!!!!!!!!!!!!!!! \n"), 2u);
  EXPECT_EQ(CountOccurrences(log, "!!!!!!!!!!!! QUIT VMAP  for local !!!!!!!!!!!!!!!! \n"), 2u);
  EXPECT_EQ(CountOccurrences(log, "VMAP-->WriteFBytes failed : "), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(MapPath()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.Path()), {}), 2);  // the folder and the log
}

TEST_F(MapFixture, ALinkPlantedAtTheMapsPathLeavesItsTargetUntouched) {
  const std::string target = scratch_.File("precious");
  std::ofstream(target) << "keep me";
  std::filesystem::create_symlink(target, MapPath());
  ASSERT_TRUE(Write(Pattern(4, 4), 4, 4));
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(MapPath()));
  EXPECT_EQ(State(), VideoMap::kPicture);
}

}  // namespace
