// The frame path across its threads: a capture thread delivers frames (and
// changes its size, which reopens the encoder) while manager passes encode
// and the call starts and stops. The ThreadSanitizer run of ./test.sh runs
// this test too.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/engine/VideoTestController.h"

namespace {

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
