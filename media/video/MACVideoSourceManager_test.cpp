#include "media/video/MACVideoSourceManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/video/PictureNoise.h"
#include "media/video/TestPattern.h"
#include "testsupport/TestSupport.h"

namespace {

using std::chrono::milliseconds;

// What the frame callback saw.
struct FrameLog {
  std::mutex mutex;
  std::vector<CameraFrameInfo> infos;
  std::vector<std::vector<uint8_t>> firstFrames;  // the first few, whole
  std::vector<bool> differsFromPrevious;
  std::vector<int64_t> captureTimes;
  std::vector<uint8_t> previous;
  std::set<std::thread::id> threads;
  std::atomic<int> count{0};

  static int Callback(int status, const CameraFrameInfo* info, const uint8_t* pixels, void* userData) {
    auto* log = static_cast<FrameLog*>(userData);
    EXPECT_EQ(0, status);
    std::lock_guard<std::mutex> lock(log->mutex);
    CameraFrameInfo described = *info;
    described.frame.reset();  // the frame goes back to the source
    log->infos.push_back(described);
    log->captureTimes.push_back(info->frame->captureMs);
    std::vector<uint8_t> frame(pixels, pixels + info->size);
    if (!log->previous.empty()) log->differsFromPrevious.push_back(frame != log->previous);
    if (log->firstFrames.size() < 2) log->firstFrames.push_back(frame);
    log->previous = std::move(frame);
    log->threads.insert(std::this_thread::get_id());
    ++log->count;
    return 0;
  }
};

struct AlertLog {
  std::vector<std::string> texts;
  static void Hook(const std::string& text, void* context) { static_cast<AlertLog*>(context)->texts.push_back(text); }
};

class CameraSource : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("VISTREL_CAMERA");
    unsetenv("VISTREL_SYNTHETIC_CAMERA_NOISE");
  }

  std::unique_ptr<MACVideoSourceManager> MakeManager(const char* setting) {
    setenv("VISTREL_CAMERA", setting, 1);
    auto manager = std::make_unique<MACVideoSourceManager>();
    EXPECT_TRUE(manager->Init(folder_.File("camera.log")));
    manager->SetAlertHook(&AlertLog::Hook, &alerts_);
    return manager;
  }

  int StartCapture(MACVideoSourceManager& manager) {
    return manager.Control(MACVideoSourceManager::kStartCommand, "", 0, 0, &FrameLog::Callback, &frames_);
  }

  ScratchFolder folder_;
  FrameLog frames_;
  AlertLog alerts_;
};

TEST_F(CameraSource, SyntheticDeliversThePatternAtThirtyFramesASecond) {
  auto manager = MakeManager("synthetic");
  const int64_t started = CaptureClockMs();
  ASSERT_EQ(0, StartCapture(*manager));
  std::this_thread::sleep_for(milliseconds(2000));
  EXPECT_EQ(0, manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr));
  const int64_t stopped = CaptureClockMs();

  std::lock_guard<std::mutex> lock(frames_.mutex);
  EXPECT_GE(frames_.count, 20);
  EXPECT_LE(frames_.count, 70);
  for (const CameraFrameInfo& info : frames_.infos) {
    ASSERT_EQ(640, info.width);
    ASSERT_EQ(480, info.height);
    ASSERT_EQ(921600, info.size);
  }
  for (bool differs : frames_.differsFromPrevious) ASSERT_TRUE(differs);
  std::vector<uint8_t> expected(kTestPatternBytes);
  for (uint64_t n = 0; n < 2; ++n) {
    DrawTestPatternFrame(n, expected.data());
    EXPECT_EQ(expected, frames_.firstFrames[n]) << "frame " << n;
  }
  // Each frame carries the time it was drawn, in order.
  int64_t previous = started;
  for (int64_t captured : frames_.captureTimes) {
    ASSERT_GE(captured, previous);
    previous = captured;
  }
  EXPECT_LE(previous, stopped);
}

TEST_F(CameraSource, NoisySyntheticFramesAreThePatternUnderNoise) {
  setenv("VISTREL_SYNTHETIC_CAMERA_NOISE", "1", 1);
  auto manager = MakeManager("synthetic");
  ASSERT_EQ(0, StartCapture(*manager));
  for (int wait = 0; wait < 300 && frames_.count < 2; ++wait) std::this_thread::sleep_for(milliseconds(10));
  manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr);

  std::lock_guard<std::mutex> lock(frames_.mutex);
  ASSERT_EQ(2u, frames_.firstFrames.size());
  std::vector<uint8_t> pattern(kTestPatternBytes);
  for (uint64_t n = 0; n < 2; ++n) {
    DrawTestPatternFrame(n, pattern.data());
    const std::vector<uint8_t>& noisy = frames_.firstFrames[n];
    EXPECT_NE(pattern, noisy) << "frame " << n;
    int largest = 0;
    for (size_t i = 0; i < pattern.size(); ++i) largest = std::max(largest, std::abs(noisy[i] - pattern[i]));
    EXPECT_LE(largest, PictureNoise::kStrength) << "frame " << n;
  }
}

// The source lends its frames: one that a holder keeps is not drawn over
// while newer ones come, and frames let go are filled again instead of new
// ones being allocated.
TEST_F(CameraSource, AKeptFrameStaysAsItWasAndLetGoFramesAreReused) {
  struct Keeper {
    std::mutex mutex;
    SharedCameraFrame kept;
    std::set<const CameraFrame*> frames;
    int count = 0;
    static int Callback(int, const CameraFrameInfo* info, const uint8_t* pixels, void* userData) {
      auto* keeper = static_cast<Keeper*>(userData);
      EXPECT_EQ(pixels, info->frame->pixels.data());
      std::lock_guard<std::mutex> lock(keeper->mutex);
      keeper->frames.insert(info->frame.get());
      if (++keeper->count == 3) keeper->kept = info->frame;
      return 0;
    }
  } keeper;
  auto manager = MakeManager("synthetic");
  ASSERT_EQ(0, manager->Control(MACVideoSourceManager::kStartCommand, "", 0, 0, &Keeper::Callback, &keeper));
  for (int wait = 0; wait < 300; ++wait) {
    {
      std::lock_guard<std::mutex> lock(keeper.mutex);
      if (keeper.count >= 15) break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr);

  ASSERT_GE(keeper.count, 15);
  ASSERT_NE(keeper.kept, nullptr);
  EXPECT_EQ(keeper.kept->number, 2u);
  std::vector<uint8_t> expected(kTestPatternBytes);
  DrawTestPatternFrame(2, expected.data());
  EXPECT_EQ(keeper.kept->pixels, expected);
  EXPECT_LE(keeper.frames.size(), 3u);
}

TEST_F(CameraSource, RestartKeepsOneCaptureThreadAndNoCallbackFollowsAStop) {
  auto manager = MakeManager("synthetic");
  ASSERT_EQ(0, StartCapture(*manager));
  std::this_thread::sleep_for(milliseconds(100));
  ASSERT_EQ(0, StartCapture(*manager));
  {
    std::lock_guard<std::mutex> lock(frames_.mutex);
    frames_.threads.clear();
  }
  std::this_thread::sleep_for(milliseconds(300));
  manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr);
  const int afterStop = frames_.count;
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(afterStop, frames_.count);
  std::lock_guard<std::mutex> lock(frames_.mutex);
  EXPECT_EQ(1u, frames_.threads.size());
}

TEST_F(CameraSource, StopWithoutCaptureAndOtherCommandsDoNothing) {
  auto manager = MakeManager("synthetic");
  EXPECT_EQ(0, manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr));
  EXPECT_EQ(0, manager->Control(3, "", 0, 0, &FrameLog::Callback, &frames_));
  manager->Release();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(0, frames_.count);

  MACVideoSourceManager uninitialised;
  EXPECT_EQ(-1, uninitialised.Control(MACVideoSourceManager::kStartCommand, "", 0, 0, &FrameLog::Callback, &frames_));
}

TEST_F(CameraSource, NamedDeviceThatFailsGivesMinusOneAndAnAlert) {
  const struct {
    const char* device;
    const char* alert;
  } cases[] = {
      {"/dev/nonexistent", "Cannot open /dev/nonexistent: No such file or directory"},
      // Opens, but is no capture device.
      {"/dev/null", "Video CaptureDeviceInput could not be added to capture session!"},
  };
  for (const auto& c : cases) {
    alerts_.texts.clear();
    auto manager = MakeManager(c.device);
    EXPECT_EQ(-1, StartCapture(*manager)) << c.device;
    EXPECT_EQ(std::vector<std::string>{c.alert}, alerts_.texts) << c.device;
  }
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(0, frames_.count);
  const std::string log = ReadWholeFile(folder_.File("camera.log"));
  EXPECT_NE(std::string::npos,
            log.find("Camera start failed: Cannot open /dev/nonexistent: No such file or directory"))
      << log;
  EXPECT_EQ(std::string::npos, log.find("microphoneConsentState"));
}

TEST_F(CameraSource, AutoWithoutADeviceShowsThePattern) {
  if (access("/dev/video0", F_OK) == 0) GTEST_SKIP() << "this machine has a camera";
  auto manager = MakeManager("auto");
  ASSERT_EQ(0, StartCapture(*manager));
  std::this_thread::sleep_for(milliseconds(300));
  manager->Control(MACVideoSourceManager::kStopCommand, "", 0, 0, nullptr, nullptr);
  EXPECT_GT(frames_.count, 0);
  EXPECT_TRUE(alerts_.texts.empty());
  const std::string log = ReadWholeFile(folder_.File("camera.log"));
  EXPECT_NE(std::string::npos, log.find("Camera /dev/video0 not used (Cannot open /dev/video0: No such file or "
                                        "directory): the test pattern stands in"))
      << log;
  // That one line is all the log says about the device.
  std::istringstream lines(log);
  int linesNamingTheDevice = 0;
  for (std::string entry; std::getline(lines, entry);)
    if (entry.find("/dev/video0") != std::string::npos) ++linesNamingTheDevice;
  EXPECT_EQ(1, linesNamingTheDevice) << log;
}

}  // namespace
