#include "media/video/V4L2CameraSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/base/Log.h"
#include "common/base/ThreadName.h"

namespace {

constexpr int kRequestedWidth = 640;
constexpr int kRequestedHeight = 480;
constexpr int kPollMs = 100;
// Padding beyond this is not a row of a camera frame.
constexpr int kMaxRowBytesPerPixel = 8;

constexpr char kNotGranted[] = "cameraConsentState NOT GRANTED..!!!";
constexpr char kInputRefused[] = "Video CaptureDeviceInput could not be added to capture session!";
constexpr char kOutputRefused[] = "Video CaptureOutput could not be added to capture session!";
constexpr char kSessionFailed[] = "AV CaptureSession could not be created!";

std::string FourccText(uint32_t fourcc) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((fourcc >> shift) & 0xff);
  return text;
}

}  // namespace

V4L2CameraSource::V4L2CameraSource(std::string devicePath, std::string logPath,
                                   std::shared_ptr<VideoDeviceCalls> calls)
    : devicePath_(std::move(devicePath)), logPath_(std::move(logPath)), calls_(std::move(calls)) {}

V4L2CameraSource::~V4L2CameraSource() { Stop(); }

bool V4L2CameraSource::Start(CameraFrameSink sink, CameraStartFailure* failure) {
  Stop();
  if (!OpenDevice(failure) || !CheckCapabilities(failure) || !SetFormat(failure) || !MapBuffers(failure) ||
      !StreamOn(failure)) {
    CloseDevice();
    return false;
  }
  sink_ = std::move(sink);
  stopping_ = false;
  try {
    thread_ = std::thread(&V4L2CameraSource::CaptureLoop, this);
  } catch (const std::system_error& error) {
    LogToFile("a+", logPath_, "Camera %s: the capture thread could not start: %s", devicePath_.c_str(), error.what());
    failure->text = kSessionFailed;
    failure->alert = true;
    CloseDevice();
    return false;
  }
  LogToFile("a+", logPath_, "Camera %s: capturing %d x %d %s", devicePath_.c_str(), format_.width, format_.height,
            FourccText(format_.fourcc).c_str());
  return true;
}

void V4L2CameraSource::Stop() {
  stopping_ = true;
  // The thread reads the mapped buffers: it ends before they go.
  if (thread_.joinable()) thread_.join();
  CloseDevice();
}

bool V4L2CameraSource::Fail(const char* what, const char* alertText, CameraStartFailure* failure) {
  const int error = errno;
  LogToFile("a+", logPath_, "Camera %s: %s failed: %s", devicePath_.c_str(), what, std::strerror(error));
  failure->text = alertText;
  failure->alert = true;
  return false;
}

bool V4L2CameraSource::OpenDevice(CameraStartFailure* failure) {
  fd_ = calls_->Open(devicePath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) return true;
  const int error = errno;
  failure->text = "Cannot open " + devicePath_ + ": " + std::strerror(error);
  // Access refused is the user's (or the administrator's) choice, not a fault
  // worth an alert.
  failure->alert = error != EACCES && error != EPERM;
  if (!failure->alert) LogToFile("a+", logPath_, "%s", kNotGranted);
  return false;
}

bool V4L2CameraSource::CheckCapabilities(CameraStartFailure* failure) {
  v4l2_capability capability = {};
  if (calls_->Ioctl(fd_, VIDIOC_QUERYCAP, &capability) < 0) return Fail("VIDIOC_QUERYCAP", kInputRefused, failure);
  const uint32_t caps =
      (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
  if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0) return true;
  LogToFile("a+", logPath_, "Camera %s: not a streaming capture device (capabilities 0x%08x)", devicePath_.c_str(),
            caps);
  failure->text = kInputRefused;
  failure->alert = true;
  return false;
}

bool V4L2CameraSource::SetFormat(CameraStartFailure* failure) {
  for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kRequestedWidth;
    format.fmt.pix.height = kRequestedHeight;
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (calls_->Ioctl(fd_, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != fourcc) continue;
    const v4l2_pix_format& pix = format.fmt.pix;
    if (pix.width == 0 || pix.height == 0 || pix.width > CameraFrameConverter::kMaxSide ||
        pix.height > CameraFrameConverter::kMaxSide)
      continue;
    const int rowBytes = YuyvRowBytes(static_cast<int>(pix.width));
    if (pix.bytesperline > static_cast<uint32_t>(kMaxRowBytesPerPixel * CameraFrameConverter::kMaxSide)) continue;
    format_.fourcc = fourcc;
    format_.width = static_cast<int>(pix.width);
    format_.height = static_cast<int>(pix.height);
    format_.bytesPerLine = std::max(static_cast<int>(pix.bytesperline), rowBytes);
    return true;
  }
  LogToFile("a+", logPath_, "Camera %s: neither YUYV nor MJPG frames are offered", devicePath_.c_str());
  failure->text = kOutputRefused;
  failure->alert = true;
  return false;
}

bool V4L2CameraSource::MapBuffers(CameraStartFailure* failure) {
  v4l2_requestbuffers request = {};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (calls_->Ioctl(fd_, VIDIOC_REQBUFS, &request) < 0) return Fail("VIDIOC_REQBUFS", kOutputRefused, failure);
  if (request.count == 0) {
    errno = ENOMEM;
    return Fail("VIDIOC_REQBUFS", kOutputRefused, failure);
  }
  for (unsigned index = 0; index < request.count; ++index) {
    v4l2_buffer buffer = {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    if (calls_->Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) return Fail("VIDIOC_QUERYBUF", kOutputRefused, failure);
    void* start = calls_->Map(fd_, buffer.length, buffer.m.offset);
    if (start == MAP_FAILED) return Fail("mmap", kOutputRefused, failure);
    buffers_.push_back(MappedBuffer{start, buffer.length});
    if (calls_->Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return Fail("VIDIOC_QBUF", kOutputRefused, failure);
  }
  return true;
}

bool V4L2CameraSource::StreamOn(CameraStartFailure* failure) {
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (calls_->Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) return Fail("VIDIOC_STREAMON", kSessionFailed, failure);
  streaming_ = true;
  return true;
}

void V4L2CameraSource::CaptureLoop() {
  NameThisThread("cam-frames");
  while (!stopping_) {
    pollfd ready = {fd_, POLLIN, 0};
    const int events = calls_->Poll(&ready, 1, kPollMs);
    if (events < 0 && errno != EINTR) {
      LogToFile("a+", logPath_, "Camera %s: poll failed: %s; capture ends", devicePath_.c_str(), std::strerror(errno));
      return;
    }
    if (events > 0 && !DeliverNextFrame(ready.revents)) return;
  }
}

// False when capture cannot go on; the reason is logged.
bool V4L2CameraSource::DeliverNextFrame(short pollEvents) {
  v4l2_buffer buffer = {};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (calls_->Ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
    // An error event without a buffer would wake the loop again at once.
    const bool stuck = (pollEvents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (errno == EAGAIN && !stuck) return true;
    const bool gone = errno == ENODEV || errno == EAGAIN;
    LogToFile("a+", logPath_, "Camera %s: %s; capture ends", devicePath_.c_str(),
              gone ? "the device went away" : std::strerror(errno));
    return false;
  }
  if (buffer.index < buffers_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
    const MappedBuffer& mapped = buffers_[buffer.index];
    const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
    std::shared_ptr<CameraFrame> frame =
        converter_.Convert(format_, static_cast<const uint8_t*>(mapped.start), used, pool_);
    if (frame) {
      // The moment the frame is dequeued, not the driver's stamp: the
      // driver's clock need not be the capture clock of the other sources.
      frame->captureMs = CaptureClockMs();
      sink_(std::move(frame));
    }
  }
  if (calls_->Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
    LogToFile("a+", logPath_, "Camera %s: %s; capture ends", devicePath_.c_str(),
              errno == ENODEV ? "the device went away" : std::strerror(errno));
    return false;
  }
  return true;
}

void V4L2CameraSource::CloseDevice() {
  if (fd_ < 0) return;
  if (streaming_) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    calls_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    streaming_ = false;
  }
  for (const MappedBuffer& buffer : buffers_) calls_->Unmap(buffer.start, buffer.length);
  buffers_.clear();
  v4l2_requestbuffers release = {};
  release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  release.memory = V4L2_MEMORY_MMAP;
  calls_->Ioctl(fd_, VIDIOC_REQBUFS, &release);
  calls_->Close(fd_);
  fd_ = -1;
}
