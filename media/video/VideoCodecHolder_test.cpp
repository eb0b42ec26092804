#include "media/video/VideoCodecHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/video/AnnexB.h"
#include "media/video/OpenH264CodecPlugin.h"
#include "media/video/PictureNoise.h"
#include "media/video/SupportedVideoSizes.h"
#include "media/video/TestPattern.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr int kBitRate = 450000;
// The controller's encoder output and the receivers' picture buffer.
constexpr size_t kEncoderOutputBytes = 405504;
constexpr size_t kPictureBufferBytes = 1216612;

std::vector<uint8_t> NoiseFrame(int width, int height, unsigned seed) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
  for (uint8_t& byte : frame) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return frame;
}

std::vector<uint8_t> PatternFrame(uint64_t n) {
  std::vector<uint8_t> frame(kTestPatternBytes);
  DrawTestPatternFrame(n, frame.data());
  return frame;
}

double PsnrDb(const std::vector<uint8_t>& a, const uint8_t* b) {
  double squared = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squared += d * d;
  }
  return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / squared);
}

struct EncodedFrame {
  std::vector<uint8_t> bytes;
  bool key = false;
};

// Encodes pattern frames 0..count-1; skipped frames leave no entry.
std::vector<EncodedFrame> EncodePattern(VideoCodecHolder& holder, int count) {
  std::vector<EncodedFrame> encoded;
  std::vector<uint8_t> output(kEncoderOutputBytes);
  for (int n = 0; n < count; ++n) {
    int bytes = 0;
    bool key = false;
    const std::vector<uint8_t> frame = PatternFrame(n);
    if (!holder.EncodeRGB24(frame.data(), kTestPatternWidth, kTestPatternHeight, TestPatternFrameMs(n), output.data(),
                            output.size(), &bytes, &key))
      continue;
    encoded.push_back({std::vector<uint8_t>(output.begin(), output.begin() + bytes), key});
  }
  return encoded;
}

TEST(SupportedVideoSizes, OnlyTheEightSizes) {
  const struct {
    int width, height;
    bool supported;
  } cases[] = {{128, 96, true},   {176, 144, true},  {352, 288, true},  {704, 576, true},  {704, 480, true},
               {320, 240, true},  {640, 480, true},  {640, 240, true},  {640, 360, false}, {176, 120, false},
               {800, 600, false}, {480, 640, false}, {0, 0, false},     {-640, -480, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.supported, IsSupportedVideoSize(c.width, c.height)) << c.width << " x " << c.height;
    EXPECT_EQ(c.supported, VideoCodecHolder::IsSupportedSize(c.width, c.height)) << c.width << " x " << c.height;
  }
}

TEST(VideoCodecHolder, UnsupportedSizeLeavesTheEncoderClosed) {
  VideoCodecHolder holder;
  EXPECT_EQ(-1000, holder.OpenEncoder(800, 600, kBitRate));
  EXPECT_FALSE(holder.IsEncoderOpen());
  std::vector<uint8_t> frame = NoiseFrame(800, 600, 1);
  std::vector<uint8_t> output(kEncoderOutputBytes);
  int bytes = -7;
  bool key = true;
  EXPECT_FALSE(holder.EncodeRGB24(frame.data(), 800, 600, 0, output.data(), output.size(), &bytes, &key));
  EXPECT_EQ(0, bytes);
  EXPECT_FALSE(key);

  // An open encoder is closed by a refused reopen.
  ASSERT_EQ(0, holder.OpenEncoder(640, 480, kBitRate));
  EXPECT_EQ(-1000, holder.OpenEncoder(640, 360, kBitRate));
  EXPECT_FALSE(holder.IsEncoderOpen());
}

TEST(VideoCodecHolder, RefusesAFrameOfAnotherSizeThanTheOpenOne) {
  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(352, 288, kBitRate));
  std::vector<uint8_t> output(kEncoderOutputBytes);
  int bytes = 0;
  bool key = false;
  const std::vector<uint8_t> frame = PatternFrame(0);
  EXPECT_FALSE(holder.EncodeRGB24(frame.data(), 640, 480, 0, output.data(), output.size(), &bytes, &key));
  EXPECT_EQ(0, bytes);
  const std::vector<uint8_t> small = NoiseFrame(352, 288, 3);
  EXPECT_TRUE(holder.EncodeRGB24(small.data(), 352, 288, 0, output.data(), output.size(), &bytes, &key));
  EXPECT_GT(bytes, 0);
}

TEST(VideoCodecHolder, FrameThatDoesNotFitTheOutputFailsAndWritesNothingPastIt) {
  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(704, 576, kBitRate));
  const std::vector<uint8_t> frame = NoiseFrame(704, 576, 7);
  constexpr size_t kCapacity = 1000;
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> output(kCapacity + kGuard, 0xA5);
  int bytes = 0;
  bool key = false;
  EXPECT_FALSE(holder.EncodeRGB24(frame.data(), 704, 576, 0, output.data(), kCapacity, &bytes, &key));
  EXPECT_EQ(0, bytes);
  for (size_t i = kCapacity; i < output.size(); ++i) ASSERT_EQ(0xA5, output[i]) << "guard byte " << i - kCapacity;
}

// Every fourth frame is noise at a bit rate far below it, so that the encoder
// skips frames; the intra period counts encoded frames only.
TEST(VideoCodecHolder, KeyFramesEveryFifteenEncodedFrames) {
  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(176, 144, 100000));
  std::vector<uint8_t> output(kEncoderOutputBytes);
  std::vector<bool> keyFlags;
  int skipped = 0;
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> frame = NoiseFrame(176, 144, n);
    if (n % 4 != 0)
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i + n);
    int bytes = 0;
    bool key = false;
    if (holder.EncodeRGB24(frame.data(), 176, 144, TestPatternFrameMs(n), output.data(), output.size(), &bytes, &key))
      keyFlags.push_back(key);
    else
      ++skipped;
  }
  EXPECT_GT(skipped, 0);
  ASSERT_GE(keyFlags.size(), 46u);
  for (size_t i = 0; i < keyFlags.size(); ++i)
    EXPECT_EQ(i % OpenH264CodecPlugin::kIntraPeriodFrames == 0, keyFlags[i]) << "encoded frame " << i;
}

// A key frame on request, between the intra period's own, which a new
// decoder shows without the pictures before it.
TEST(VideoCodecHolder, AForcedKeyFrameDecodesOnItsOwn) {
  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(176, 144, 450000));
  std::vector<uint8_t> output(kEncoderOutputBytes);
  std::vector<bool> keyFlags;
  std::vector<uint8_t> forced;
  for (int n = 0; n < 8; ++n) {
    if (n == 5) holder.ForceKeyFrame();
    std::vector<uint8_t> frame(176 * 144 * 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 3 + n);
    int bytes = 0;
    bool key = false;
    ASSERT_TRUE(holder.EncodeRGB24(frame.data(), 176, 144, TestPatternFrameMs(n), output.data(), output.size(), &bytes,
                                   &key));
    keyFlags.push_back(key);
    if (n == 5) forced.assign(output.begin(), output.begin() + bytes);
  }
  EXPECT_EQ(keyFlags, (std::vector<bool>{true, false, false, false, false, true, false, false}));

  VideoCodecHolder decoder;
  decoder.OpenDecoder(176, 144);
  std::vector<uint8_t> picture(176 * 144 * 3);
  int width = 0;
  int height = 0;
  EXPECT_EQ(decoder.DecodeToRGB24(forced.data(), forced.size(), picture.data(), picture.size(), &width, &height),
            176 * 144 * 3);
}

TEST(VideoCodecHolder, NalUnitsKeepTheirSizeLimits) {
  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, kBitRate));
  size_t largest = 0;
  for (const EncodedFrame& frame : EncodePattern(holder, 60))
    for (const ByteRange& nal : SplitNalUnits(frame.bytes.data(), frame.bytes.size()))
      largest = std::max(largest, nal.size);
  EXPECT_LE(largest, static_cast<size_t>(OpenH264CodecPlugin::kSliceSizeBytes));

  // Noise overruns the slice budget, but never the NAL limit.
  ASSERT_EQ(0, holder.OpenEncoder(704, 576, 800000));
  std::vector<uint8_t> output(kEncoderOutputBytes);
  largest = 0;
  for (unsigned n = 0; n < 5; ++n) {
    const std::vector<uint8_t> frame = NoiseFrame(704, 576, n);
    int bytes = 0;
    bool key = false;
    if (!holder.EncodeRGB24(frame.data(), 704, 576, TestPatternFrameMs(n), output.data(), output.size(), &bytes, &key))
      continue;
    for (const ByteRange& nal : SplitNalUnits(output.data(), bytes)) largest = std::max(largest, nal.size);
  }
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, static_cast<size_t>(OpenH264CodecPlugin::kMaxNalBytes));
}

TEST(VideoCodecHolder, NalUnitsOfFfmpegsTestSourceKeepTheSliceBudget) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder folder;
  const std::string path = folder.File("testsrc2.bgr");
  const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 30 "
                              "-pix_fmt bgr24 -f rawvideo '" + path + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::string frames = ReadWholeFile(path);
  ASSERT_EQ(30 * kTestPatternBytes, frames.size());

  VideoCodecHolder holder;
  ASSERT_EQ(0, holder.OpenEncoder(640, 480, kBitRate));
  std::vector<uint8_t> output(kEncoderOutputBytes);
  size_t largest = 0;
  int encoded = 0;
  for (size_t at = 0; at < frames.size(); at += kTestPatternBytes) {
    int bytes = 0;
    bool key = false;
    if (!holder.EncodeRGB24(reinterpret_cast<const uint8_t*>(frames.data() + at), 640, 480,
                            TestPatternFrameMs(at / kTestPatternBytes), output.data(), output.size(), &bytes, &key))
      continue;
    ++encoded;
    for (const ByteRange& nal : SplitNalUnits(output.data(), bytes)) largest = std::max(largest, nal.size);
  }
  EXPECT_GT(encoded, 20);
  EXPECT_LE(largest, static_cast<size_t>(OpenH264CodecPlugin::kSliceSizeBytes));
}

struct EncodedRun {
  int pictures = 0;
  double kbitPerSecond = 0;
};

// 200 pictures of the moving pattern under camera-like noise, taken 16.67
// times a second; `stamped` gives them their times, otherwise every stamp is
// 0. The encoder opens at its 30 pictures a second.
EncodedRun EncodeNoisyCamera(bool stamped) {
  constexpr int kPictures = 200;
  constexpr double kRate = 16.67;
  VideoCodecHolder holder;
  EncodedRun run;
  if (holder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, kBitRate) != 0) return run;
  PictureNoise noise(20240617);
  std::vector<uint8_t> frame(kTestPatternBytes);
  std::vector<uint8_t> output(kEncoderOutputBytes);
  uint64_t totalBytes = 0;
  for (int n = 0; n < kPictures; ++n) {
    DrawTestPatternFrame(n, frame.data());
    noise.AddTo(frame.data(), frame.size());
    const int64_t timeStampMs = stamped ? std::llround(n * 1000 / kRate) : 0;
    int bytes = 0;
    bool key = false;
    if (!holder.EncodeRGB24(frame.data(), kTestPatternWidth, kTestPatternHeight, timeStampMs, output.data(),
                            output.size(), &bytes, &key))
      continue;
    ++run.pictures;
    totalBytes += static_cast<uint64_t>(bytes);
  }
  run.kbitPerSecond = totalBytes * 8.0 * kRate / kPictures / 1000.0;
  return run;
}

// A camera slower than the encoder's opening rate: told the rate that the
// stamps show, the encoder spends the whole bit rate on the pictures that
// come. Without times it would budget for 30 pictures a second and use little
// more than half of it, skipping what does not fit.
TEST(VideoCodecHolder, ANoisyCameraAtSixteenPicturesASecondGetsItsPicturesThroughAtTheBitRate) {
  const EncodedRun stamped = EncodeNoisyCamera(true);
  EXPECT_GE(stamped.pictures, 190);
  EXPECT_GT(stamped.kbitPerSecond, 0.9 * kBitRate / 1000);
  EXPECT_LT(stamped.kbitPerSecond, 1.1 * kBitRate / 1000);

  const EncodedRun unstamped = EncodeNoisyCamera(false);
  EXPECT_LT(unstamped.kbitPerSecond, 0.7 * kBitRate / 1000);
}

TEST(VideoCodecHolder, DecodesItsOwnStreamWithTheDecodedSize) {
  VideoCodecHolder encoder;
  ASSERT_EQ(0, encoder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, kBitRate));
  VideoCodecHolder decoder;
  decoder.OpenDecoder(kTestPatternWidth, kTestPatternHeight);
  ASSERT_TRUE(decoder.IsDecoderOpen());
  std::vector<uint8_t> picture(kPictureBufferBytes);
  std::vector<uint8_t> output(kEncoderOutputBytes);
  int pictures = 0;
  for (int n = 0; n < 30; ++n) {
    const std::vector<uint8_t> frame = PatternFrame(n);
    int bytes = 0;
    bool key = false;
    if (!encoder.EncodeRGB24(frame.data(), kTestPatternWidth, kTestPatternHeight, TestPatternFrameMs(n), output.data(),
                             output.size(), &bytes, &key))
      continue;
    int width = 0;
    int height = 0;
    ASSERT_EQ(static_cast<int>(kTestPatternBytes),
              decoder.DecodeToRGB24(output.data(), bytes, picture.data(), picture.size(), &width, &height));
    EXPECT_EQ(kTestPatternWidth, width);
    EXPECT_EQ(kTestPatternHeight, height);
    EXPECT_GT(PsnrDb(frame, picture.data()), 30.0) << "frame " << n;
    ++pictures;
  }
  EXPECT_GT(pictures, 20);
}

TEST(VideoCodecHolder, DecodeRefusals) {
  VideoCodecHolder holder;
  uint8_t data[16] = {0, 0, 0, 1, 0x67};
  std::vector<uint8_t> picture(kPictureBufferBytes);
  int width = 0;
  int height = 0;
  EXPECT_EQ(-100, holder.DecodeToRGB24(data, sizeof data, picture.data(), picture.size(), &width, &height));
  holder.OpenDecoder(0, 0);
  EXPECT_EQ(-4, holder.DecodeToRGB24(data, 0, picture.data(), picture.size(), &width, &height));
  EXPECT_EQ(-4, holder.DecodeToRGB24(nullptr, 8, picture.data(), picture.size(), &width, &height));
  I420View planes;
  EXPECT_EQ(-4, holder.DecodeToI420(data, 0, &planes));
  EXPECT_EQ(-4, holder.DecodeToI420(nullptr, 8, &planes));
  holder.CloseDecoder();
  EXPECT_EQ(-100, holder.DecodeToRGB24(data, sizeof data, picture.data(), picture.size(), &width, &height));
  EXPECT_EQ(-100, holder.DecodeToI420(data, sizeof data, &planes));
  EXPECT_TRUE(planes.Empty());
}

// The planes are the decoder's own, rows as long as it keeps them; the
// count is that of the packed picture.
TEST(VideoCodecHolder, DecodeToI420LendsTheDecodersPlanesOfThePicturesSize) {
  VideoCodecHolder encoder;
  ASSERT_EQ(0, encoder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, kBitRate));
  const std::vector<uint8_t> frame = PatternFrame(0);
  std::vector<uint8_t> output(kEncoderOutputBytes);
  int bytes = 0;
  bool key = false;
  ASSERT_TRUE(encoder.EncodeRGB24(frame.data(), kTestPatternWidth, kTestPatternHeight, 0, output.data(),
                                  output.size(), &bytes, &key));
  VideoCodecHolder decoder;
  decoder.OpenDecoder(kTestPatternWidth, kTestPatternHeight);
  I420View planes;
  ASSERT_EQ(static_cast<int>(I420Picture::BytesFor(kTestPatternWidth, kTestPatternHeight)),
            decoder.DecodeToI420(output.data(), static_cast<size_t>(bytes), &planes));
  EXPECT_EQ(kTestPatternWidth, planes.width);
  EXPECT_EQ(kTestPatternHeight, planes.height);
  EXPECT_GE(planes.yStride, kTestPatternWidth);
  EXPECT_GE(planes.uStride, kTestPatternWidth / 2);
  std::vector<uint8_t> bgr(kTestPatternBytes);
  ASSERT_TRUE(I420ToBGR24(planes, bgr.data()));
  EXPECT_GT(PsnrDb(frame, bgr.data()), 30.0);
}

// Outside data: cut and corrupted units of our own stream, and noise. Each
// gives either no picture or a whole picture of the stream's size.
TEST(VideoCodecHolder, DamagedStreamsGiveNoPictureOrAWholeOne) {
  VideoCodecHolder encoder;
  ASSERT_EQ(0, encoder.OpenEncoder(kTestPatternWidth, kTestPatternHeight, kBitRate));
  const std::vector<EncodedFrame> encoded = EncodePattern(encoder, 20);
  VideoCodecHolder decoder;
  decoder.OpenDecoder(0, 0);
  std::vector<uint8_t> picture(kPictureBufferBytes);
  unsigned seed = 99;
  for (const EncodedFrame& frame : encoded) {
    std::vector<uint8_t> damaged = frame.bytes;
    for (int flip = 0; flip < 8; ++flip) {
      seed = seed * 1664525u + 1013904223u;
      damaged[8 + seed % (damaged.size() - 8)] ^= static_cast<uint8_t>(seed >> 24);
    }
    const std::vector<uint8_t> noise = NoiseFrame(50, 10, seed);
    const struct {
      const uint8_t* data;
      size_t size;
    } inputs[] = {{frame.bytes.data(), frame.bytes.size() / 2}, {damaged.data(), damaged.size()},
                  {noise.data(), noise.size()}};
    for (const auto& input : inputs) {
      int width = 0;
      int height = 0;
      const int result = decoder.DecodeToRGB24(input.data, input.size, picture.data(), picture.size(), &width, &height);
      if (result > 0) {
        EXPECT_EQ(static_cast<int>(kTestPatternBytes), result);
        EXPECT_EQ(kTestPatternWidth, width);
        EXPECT_EQ(kTestPatternHeight, height);
      } else {
        EXPECT_EQ(-5, result);
      }
    }
  }
}

// A picture larger than the receivers' buffer: made by an independent encoder.
TEST(VideoCodecHolder, PictureLargerThanTheOutputLeavesItUntouched) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder folder;
  const std::string stream = folder.File("large.h264");
  const std::string command =
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v 3 "
      "-c:v libx264 -profile:v baseline -pix_fmt yuv420p -f h264 '" + stream + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::string bytes = ReadWholeFile(stream);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::vector<ByteRange> units = SplitAccessUnits(data, bytes.size());
  ASSERT_FALSE(units.empty());

  VideoCodecHolder holder;
  holder.OpenDecoder(0, 0);
  constexpr size_t kGuard = 32;
  std::vector<uint8_t> picture(kPictureBufferBytes + 2 * kGuard, 0x5A);
  int width = 0;
  int height = 0;
  EXPECT_EQ(-5, holder.DecodeToRGB24(data + units[0].offset, units[0].size, picture.data() + kGuard,
                                     kPictureBufferBytes, &width, &height));
  for (uint8_t byte : picture) ASSERT_EQ(0x5A, byte);
}

}  // namespace
