// The frame path across its threads: a capture thread delivers frames (and
// changes its size, which reopens the encoder) while manager passes encode
// and the call starts and stops; the video receiver thread decodes pictures
// while the window timer's thread takes and shows them. The ThreadSanitizer
// run of ./test.sh runs these tests too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

#include "media/video/I420ToXRGB32.h"
#include "testsupport/client/engine/VideoTestController.h"

namespace {

class ReceiverThreadController : public VideoController {
 public:
  void Start() {
    thread_ = std::thread([this] { VideoReceiverLoop(); });
  }
  void StopAndJoin() {
    SetStopping();
    thread_.join();
  }

 private:
  std::thread thread_;
};

// Frames of one flat grey each, a step apart, so that a picture shows which
// frame it is, and a picture made of two frames shows as not flat.
constexpr int kFrames = 25;
constexpr int kGreyStep = 8;
uint8_t GreyOf(int frame) { return static_cast<uint8_t>(40 + kGreyStep * frame); }

std::vector<Bytes> FlatGreyPackets(int width, int height) {
  VideoCodecHolder encoder;
  std::vector<Bytes> packets;
  if (encoder.OpenEncoder(width, height, 800000) != 0) return packets;
  Bytes output(405504);
  for (int n = 0; n < kFrames; ++n) {
    const Bytes frame(static_cast<size_t>(width) * height * 3, GreyOf(n));
    int bytes = 0;
    bool key = false;
    if (!encoder.EncodeRGB24(frame.data(), width, height, 33 * n, output.data(), output.size(), &bytes, &key))
      return {};
    packets.push_back(FramePacket(width, height, output.data(), static_cast<size_t>(bytes)));
  }
  return packets;
}

// Every pixel (B, G, R, opaque) the same grey, within what coding and
// conversion change (less than a step), and that grey one frame's.
bool IsOneFramesGrey(const std::vector<uint8_t>& xrgb) {
  constexpr int kTolerance = kGreyStep / 2;
  const int grey = xrgb[1];
  for (size_t i = 0; i < xrgb.size(); i += 4)
    for (size_t channel = 0; channel < 3; ++channel)
      if (std::abs(xrgb[i + channel] - grey) > kTolerance) return false;
  for (int n = 0; n < kFrames; ++n)
    if (std::abs(grey - GreyOf(n)) <= kTolerance) return true;
  return false;
}

// The window timer's part: the picture's planes are adopted from the list
// and shown at half size; each shown picture is flat, the grey of one frame.
// Returns how many pictures were shown.
int ShowRemotePictures(OrvikCommon& controller, I420ToXRGB32& writer, std::vector<uint8_t>& shown) {
  int pictures = 0;
  for (ImageUnit& entry : controller.RemoteFrames().TakeAll()) {
    delete static_cast<PlayerRecord*>(entry.context);
    const I420Picture picture =
        I420Picture::Adopt(std::exchange(entry.data_buffer, nullptr), entry.length, entry.width, entry.height);
    if (picture.Empty()) continue;
    const int width = picture.Width() / 2;
    const int height = picture.Height() / 2;
    shown.resize(static_cast<size_t>(width) * height * 4);
    EXPECT_TRUE(writer.Write(picture.View(), shown.data(), width, height, static_cast<size_t>(width) * 4));
    EXPECT_TRUE(IsOneFramesGrey(shown));
    ++pictures;
  }
  return pictures;
}

// The decoder overwrites its planes with every picture; a picture taken from
// the remote list keeps its own while the receiver thread decodes on.
TEST(VideoFramePath, RemotePicturesKeepTheirPlanesWhileTheReceiverThreadDecodesOn) {
  const std::vector<Bytes> packets = FlatGreyPackets(640, 480);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  Prepared<ReceiverThreadController> controller;
  controller.Session()->acceptRemoteVideo = 1;
  controller.Start();

  I420ToXRGB32 writer;
  std::vector<uint8_t> shown;
  int pictures = 0;
  const auto& statistics = controller.Session()->statistics;
  for (size_t n = 0; n < packets.size(); ++n) {
    // The receiver decodes at most two units behind while this thread shows
    // what it made: under a slow sanitizer the bounded remote list would
    // otherwise drop pictures, and the test would show too few.
    ASSERT_TRUE(Eventually([&] {
      pictures += ShowRemotePictures(controller, writer, shown);
      return statistics[SessionRecord::VideoRemoteProdCounter] + 2 >= n;
    }));
    controller.DirectMediaQueue().Push(
        VideoUnit(3, packets[n], Prepared<ReceiverThreadController>::kStart, n == 0 ? 50 : 51));
    pictures += ShowRemotePictures(controller, writer, shown);
  }
  ASSERT_TRUE(Eventually([&] {
    pictures += ShowRemotePictures(controller, writer, shown);
    return statistics[SessionRecord::VideoRemoteProdCounter] == static_cast<uint32_t>(kFrames) &&
           statistics[SessionRecord::VideoPlayedCounter] ==
               static_cast<uint32_t>(pictures + controller.RemoteFrames().Dropped());
  }));
  controller.StopAndJoin();
  EXPECT_GT(pictures, kFrames / 2);
  EXPECT_EQ(statistics[SessionRecord::VideoDecoderErrCnt], 0u);
}

TEST(VideoFramePath, CaptureAndManagerPassesShareTheEncoderSafely) {
  PreparedVideoController controller;
  controller.PrepareAudio();
  const Bytes large = ScaledPatternFrame(0, 352, 288);
  const Bytes small = ScaledPatternFrame(1, 176, 144);

  std::atomic<bool> capturing{true};
  std::thread capture([&] {
    for (int n = 0; capturing.load(); ++n) {
      const bool useLarge = (n / 20) % 2 == 0;
      controller.Capture(useLarge ? large : small, useLarge ? 352 : 176, useLarge ? 288 : 144);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  size_t records = 0;
  for (int pass = 0; pass < 120; ++pass) {
    controller.Session()->sendVideo = (pass / 30) % 2 == 0 ? 1 : 0;  // two calls with a pause between
    controller.MakeAudioPacket();
    controller.FlushEncoderQueue();
    for (job_unit_context& record : controller.TakeEncodedRecords()) {
      const Bytes header(record.data_buffer, record.data_buffer + 4);
      EXPECT_TRUE(header == (Bytes{0x01, 0x60, 0x01, 0x20}) || header == (Bytes{0x00, 0xB0, 0x00, 0x90}));
      std::free(record.data_buffer);
      ++records;
    }
    controller.LocalFrames().Take();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  capturing.store(false);
  capture.join();
  EXPECT_GT(records, 10u);
}

}  // namespace
