#include "media/video/V4L2CameraSource.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using std::chrono::milliseconds;

constexpr int kFd = 42;
constexpr off_t kOffsetStep = 1 << 20;

// A scripted V4L2 camera: answers the driver's side of the calls the source
// makes and records them.
class FakeCamera : public VideoDeviceCalls {
 public:
  // The script.
  int openErrno = 0;
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  uint32_t offeredFourcc = V4L2_PIX_FMT_YUYV;
  int width = 640;
  int height = 480;
  unsigned long failingRequest = 0;  // answered with EIO
  std::vector<uint8_t> frame;        // what every dequeued buffer holds
  int framesBeforeGone = -1;         // then ENODEV; -1: never

  int Open(const char*, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openErrno != 0) {
      errno = openErrno;
      return -1;
    }
    ++openFiles_;
    return kFd;
  }

  int Close(int fd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(kFd, fd);
    --openFiles_;
    return 0;
  }

  int Ioctl(int fd, unsigned long request, void* argument) override {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(kFd, fd);
    calls_.push_back(request);
    if (request == failingRequest) {
      errno = EIO;
      return -1;
    }
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* capability = static_cast<v4l2_capability*>(argument);
        capability->capabilities = capabilities | V4L2_CAP_DEVICE_CAPS;
        capability->device_caps = capabilities;
        return 0;
      }
      case VIDIOC_S_FMT:
        return SetFormat(static_cast<v4l2_format*>(argument));
      case VIDIOC_REQBUFS:
        return RequestBuffers(static_cast<v4l2_requestbuffers*>(argument));
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        buffer->length = static_cast<uint32_t>(buffers_.at(buffer->index).size());
        buffer->m.offset = static_cast<uint32_t>(buffer->index * kOffsetStep);
        return 0;
      }
      case VIDIOC_QBUF:
        queued_.push_back(static_cast<v4l2_buffer*>(argument)->index);
        return 0;
      case VIDIOC_DQBUF:
        return Dequeue(static_cast<v4l2_buffer*>(argument));
      case VIDIOC_STREAMON:
      case VIDIOC_STREAMOFF:
        streaming_ = request == VIDIOC_STREAMON;
        return 0;
      default:
        errno = ENOTTY;
        return -1;
    }
  }

  void* Map(int, size_t length, off_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t>& buffer = buffers_.at(static_cast<size_t>(offset / kOffsetStep));
    EXPECT_EQ(buffer.size(), length);
    ++mapped_;
    return buffer.data();
  }

  int Unmap(void*, size_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The capture thread has ended and the stream is off before buffers go.
    EXPECT_FALSE(streaming_);
    --mapped_;
    unmappedAfterCall_ = calls_.size();
    return 0;
  }

  int Poll(pollfd* fds, nfds_t, int) override {
    std::this_thread::sleep_for(milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex_);
    fds[0].revents = Gone() ? POLLERR : queued_.empty() ? 0 : POLLIN;
    return fds[0].revents != 0 ? 1 : 0;
  }

  // Everything opened, mapped and streamed has been given back.
  void ExpectReleased() {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(0, openFiles_);
    EXPECT_EQ(0, mapped_);
    EXPECT_FALSE(streaming_);
  }
  std::vector<unsigned long> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<uint32_t> AskedFormats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return askedFormats_;
  }
  int Dequeued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dequeued_;
  }
  // No capture call came after the first buffer was unmapped.
  bool NoCaptureAfterUnmap() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = unmappedAfterCall_; i < calls_.size(); ++i)
      if (calls_[i] == VIDIOC_DQBUF || calls_[i] == VIDIOC_QBUF) return false;
    return true;
  }

 private:
  bool Gone() const { return framesBeforeGone >= 0 && dequeued_ >= framesBeforeGone; }

  int SetFormat(v4l2_format* format) {
    askedFormats_.push_back(format->fmt.pix.pixelformat);
    // Like a driver, answer with what the camera offers.
    format->fmt.pix.pixelformat = offeredFourcc;
    format->fmt.pix.width = static_cast<uint32_t>(width);
    format->fmt.pix.height = static_cast<uint32_t>(height);
    format->fmt.pix.bytesperline = offeredFourcc == V4L2_PIX_FMT_YUYV ? static_cast<uint32_t>(width * 2) : 0;
    return 0;
  }

  int RequestBuffers(v4l2_requestbuffers* request) {
    if (request->count == 0) {
      EXPECT_EQ(0, mapped_);
      buffers_.clear();
      queued_.clear();
      return 0;
    }
    request->count = 3;
    buffers_.assign(3, std::vector<uint8_t>(static_cast<size_t>(width) * height * 2));
    return 0;
  }

  int Dequeue(v4l2_buffer* buffer) {
    if (Gone()) {
      errno = ENODEV;
      return -1;
    }
    if (queued_.empty()) {
      errno = EAGAIN;
      return -1;
    }
    buffer->index = queued_.front();
    queued_.pop_front();
    std::vector<uint8_t>& memory = buffers_.at(buffer->index);
    std::copy(frame.begin(), frame.begin() + std::min(frame.size(), memory.size()), memory.begin());
    buffer->bytesused = static_cast<uint32_t>(std::min(frame.size(), memory.size()));
    ++dequeued_;
    return 0;
  }

  std::mutex mutex_;
  int openFiles_ = 0;
  int mapped_ = 0;
  bool streaming_ = false;
  int dequeued_ = 0;
  size_t unmappedAfterCall_ = 0;
  std::vector<std::vector<uint8_t>> buffers_;
  std::deque<uint32_t> queued_;
  std::vector<unsigned long> calls_;
  std::vector<uint32_t> askedFormats_;
};

// A YUYV frame of one colour: BT.601 red is Y 81, U 90, V 240.
std::vector<uint8_t> RedYuyv(int width, int height) {
  std::vector<uint8_t> frame;
  for (int pair = 0; pair < width * height / 2; ++pair) frame.insert(frame.end(), {81, 90, 81, 240});
  return frame;
}

struct Delivered {
  std::mutex mutex;
  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> firstPixel;
  std::set<const CameraFrame*> frameObjects;  // the frames that went round
  std::vector<int64_t> captureTimes;

  CameraFrameSink Sink() {
    return [this](SharedCameraFrame frame) {
      std::lock_guard<std::mutex> lock(mutex);
      ++frames;
      width = frame->width;
      height = frame->height;
      firstPixel.assign(frame->pixels.begin(), frame->pixels.begin() + 3);
      frameObjects.insert(frame.get());
      captureTimes.push_back(frame->captureMs);
    };
  }
  int Frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
};

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(milliseconds(10));
  return condition();
}

class V4L2Camera : public ::testing::Test {
 protected:
  V4L2CameraSource MakeSource() { return V4L2CameraSource("/dev/fake0", folder_.File("camera.log"), camera_); }
  std::string Log() { return ReadWholeFile(folder_.File("camera.log")); }

  ScratchFolder folder_;
  std::shared_ptr<FakeCamera> camera_ = std::make_shared<FakeCamera>();
  Delivered delivered_;
};

TEST_F(V4L2Camera, DeliversSupportedSizesAsTheyAreAndScalesOthers) {
  const struct {
    int width, height, deliveredWidth, deliveredHeight;
  } cases[] = {{640, 480, 640, 480}, {352, 288, 352, 288}, {800, 600, 640, 480}};
  for (const auto& c : cases) {
    auto camera = std::make_shared<FakeCamera>();
    camera->width = c.width;
    camera->height = c.height;
    camera->frame = RedYuyv(c.width, c.height);
    Delivered delivered;
    V4L2CameraSource source("/dev/fake0", folder_.File("camera.log"), camera);
    CameraStartFailure failure;
    const int64_t started = CaptureClockMs();
    ASSERT_TRUE(source.Start(delivered.Sink(), &failure)) << failure.text;
    EXPECT_TRUE(WaitFor([&] { return delivered.Frames() >= 3; }));
    source.Stop();
    const int64_t stopped = CaptureClockMs();
    const int frames = delivered.Frames();
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(frames, delivered.Frames()) << "a frame after the stop";
    EXPECT_EQ(c.deliveredWidth, delivered.width);
    EXPECT_EQ(c.deliveredHeight, delivered.height);
    ASSERT_EQ(3u, delivered.firstPixel.size());
    EXPECT_NEAR(0, delivered.firstPixel[0], 4);
    EXPECT_NEAR(0, delivered.firstPixel[1], 4);
    EXPECT_NEAR(255, delivered.firstPixel[2], 4);
    EXPECT_EQ(1u, delivered.frameObjects.size()) << "frames let go are filled again";
    // A frame that goes round again carries its new capture time.
    EXPECT_TRUE(std::is_sorted(delivered.captureTimes.begin(), delivered.captureTimes.end()));
    EXPECT_GE(delivered.captureTimes.front(), started);
    EXPECT_LE(delivered.captureTimes.back(), stopped);
    camera->ExpectReleased();
    EXPECT_TRUE(camera->NoCaptureAfterUnmap());
  }
}

TEST_F(V4L2Camera, AsksForYuyvThenMotionJpeg) {
  camera_->offeredFourcc = V4L2_PIX_FMT_MJPEG;
  camera_->frame = std::vector<uint8_t>(5000, 0x55);  // no JPEG: skipped
  V4L2CameraSource source = MakeSource();
  CameraStartFailure failure;
  ASSERT_TRUE(source.Start(delivered_.Sink(), &failure));
  EXPECT_TRUE(WaitFor([&] { return camera_->Dequeued() >= 5; }));
  source.Stop();
  EXPECT_EQ(0, delivered_.Frames());
  EXPECT_EQ((std::vector<uint32_t>{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}), camera_->AskedFormats());
  EXPECT_NE(std::string::npos, Log().find("Camera /dev/fake0: capturing 640 x 480 MJPG")) << Log();
  camera_->ExpectReleased();
}

TEST_F(V4L2Camera, ShortBufferIsSkipped) {
  camera_->frame = RedYuyv(640, 480);
  camera_->frame.resize(camera_->frame.size() - 2);
  V4L2CameraSource source = MakeSource();
  CameraStartFailure failure;
  ASSERT_TRUE(source.Start(delivered_.Sink(), &failure));
  EXPECT_TRUE(WaitFor([&] { return camera_->Dequeued() >= 5; }));
  source.Stop();
  EXPECT_EQ(0, delivered_.Frames());
}

TEST_F(V4L2Camera, DeviceThatGoesAwayEndsCaptureWithOneLogLine) {
  camera_->frame = RedYuyv(640, 480);
  camera_->framesBeforeGone = 3;
  V4L2CameraSource source = MakeSource();
  CameraStartFailure failure;
  ASSERT_TRUE(source.Start(delivered_.Sink(), &failure));
  EXPECT_TRUE(WaitFor([&] { return Log().find("went away") != std::string::npos; }));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(3, delivered_.Frames());
  source.Stop();
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("Camera /dev/fake0: the device went away; capture ends")) << log;
  EXPECT_EQ(log.find("went away"), log.rfind("went away")) << log;
  camera_->ExpectReleased();
}

TEST_F(V4L2Camera, FailedStartsNameTheirAlertAndReleaseTheDevice) {
  const struct {
    const char* what;
    unsigned long failingRequest;
    uint32_t capabilities;
    uint32_t offeredFourcc;
    const char* alert;
  } cases[] = {
      {"query", VIDIOC_QUERYCAP, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, V4L2_PIX_FMT_YUYV,
       "Video CaptureDeviceInput could not be added to capture session!"},
      {"no streaming", 0, V4L2_CAP_VIDEO_CAPTURE, V4L2_PIX_FMT_YUYV,
       "Video CaptureDeviceInput could not be added to capture session!"},
      {"no format", 0, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, V4L2_PIX_FMT_RGB24,
       "Video CaptureOutput could not be added to capture session!"},
      {"buffers", VIDIOC_REQBUFS, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, V4L2_PIX_FMT_YUYV,
       "Video CaptureOutput could not be added to capture session!"},
      {"queue", VIDIOC_QBUF, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, V4L2_PIX_FMT_YUYV,
       "Video CaptureOutput could not be added to capture session!"},
      {"stream on", VIDIOC_STREAMON, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, V4L2_PIX_FMT_YUYV,
       "AV CaptureSession could not be created!"},
  };
  for (const auto& c : cases) {
    auto camera = std::make_shared<FakeCamera>();
    camera->failingRequest = c.failingRequest;
    camera->capabilities = c.capabilities;
    camera->offeredFourcc = c.offeredFourcc;
    V4L2CameraSource source("/dev/fake0", folder_.File("camera.log"), camera);
    CameraStartFailure failure;
    EXPECT_FALSE(source.Start(delivered_.Sink(), &failure)) << c.what;
    EXPECT_EQ(c.alert, failure.text) << c.what;
    EXPECT_TRUE(failure.alert) << c.what;
    camera->ExpectReleased();
  }
  EXPECT_EQ(0, delivered_.Frames());
}

TEST_F(V4L2Camera, RefusedAccessIsLoggedWithoutAnAlert) {
  camera_->openErrno = EACCES;
  V4L2CameraSource source = MakeSource();
  CameraStartFailure failure;
  EXPECT_FALSE(source.Start(delivered_.Sink(), &failure));
  EXPECT_FALSE(failure.alert);
  EXPECT_EQ("Cannot open /dev/fake0: Permission denied", failure.text);
  EXPECT_NE(std::string::npos, Log().find("cameraConsentState NOT GRANTED..!!!"));
  EXPECT_EQ(std::string::npos, Log().find("microphoneConsentState"));
}

}  // namespace
