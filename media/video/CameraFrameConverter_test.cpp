#include "media/video/CameraFrameConverter.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

// Frames made by an independent converter: ffmpeg writes the camera's form
// (YUYV or a JPEG) and its own B,G,R conversion of that same form.
class CameraFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // The converted frame's pixels and size; the frame is kept until the next
  // conversion.
  const uint8_t* Convert(CameraFrameConverter& converter, const CameraFormat& format, const uint8_t* data,
                         size_t size, int* width, int* height) {
    frame_ = converter.Convert(format, data, size, pool_);
    if (!frame_) return nullptr;
    *width = frame_->width;
    *height = frame_->height;
    return frame_->pixels.data();
  }

  std::string Ffmpeg(const std::string& arguments, const std::string& name) {
    const std::string path = folder_.File(name);
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + path + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return ReadWholeFile(path);
  }

  std::string Yuyv(const std::string& source, int width, int height) {
    return Ffmpeg("-f lavfi -i " + source + ":size=" + std::to_string(width) + "x" + std::to_string(height) +
                      " -frames:v 1 -pix_fmt yuyv422 -f rawvideo",
                  "frame.yuyv");
  }
  std::string YuyvAsBgr(int width, int height) {
    return Ffmpeg("-f rawvideo -pix_fmt yuyv422 -s " + std::to_string(width) + "x" + std::to_string(height) + " -i '" +
                      folder_.File("frame.yuyv") + "' -pix_fmt bgr24 -f rawvideo",
                  "frame.bgr");
  }
  std::string Jpeg(const std::string& source, int width, int height) {
    return Ffmpeg("-f lavfi -i " + source + ":size=" + std::to_string(width) + "x" + std::to_string(height) +
                      " -frames:v 1 -pix_fmt yuvj420p -c:v mjpeg -f mjpeg",
                  "frame.jpg");
  }
  std::string JpegAsBgr() {
    return Ffmpeg("-f mjpeg -i '" + folder_.File("frame.jpg") + "' -pix_fmt bgr24 -f rawvideo", "frame.bgr");
  }

  ScratchFolder folder_;
  CameraFramePool pool_;
  SharedCameraFrame frame_;
};

CameraFormat Format(uint32_t fourcc, int width, int height) { return CameraFormat{fourcc, width, height, width * 2}; }

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

double PsnrDb(const uint8_t* a, const std::string& b) {
  double squared = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<uint8_t>(b[i]);
    squared += d * d;
  }
  return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * b.size() / squared);
}

void ExpectEveryPixelNear(const uint8_t* bgr, int pixels, int b, int g, int r) {
  for (int p = 0; p < pixels; ++p) {
    ASSERT_NEAR(b, bgr[p * 3], 4) << "pixel " << p;
    ASSERT_NEAR(g, bgr[p * 3 + 1], 4) << "pixel " << p;
    ASSERT_NEAR(r, bgr[p * 3 + 2], 4) << "pixel " << p;
  }
}

TEST_F(CameraFrames, RedComesOutAsBlueGreenRed) {
  CameraFrameConverter converter;
  int width = 0;
  int height = 0;
  const std::string yuyv = Yuyv("color=c=red", 640, 480);
  const uint8_t* bgr =
      Convert(converter, Format(V4L2_PIX_FMT_YUYV, 640, 480), Bytes(yuyv), yuyv.size(), &width, &height);
  ASSERT_NE(nullptr, bgr);
  ExpectEveryPixelNear(bgr, width * height, 0, 0, 255);

  const std::string jpeg = Jpeg("color=c=red", 640, 480);
  bgr = Convert(converter, Format(V4L2_PIX_FMT_MJPEG, 640, 480), Bytes(jpeg), jpeg.size(), &width, &height);
  ASSERT_NE(nullptr, bgr);
  ExpectEveryPixelNear(bgr, width * height, 0, 0, 255);
}

TEST_F(CameraFrames, YuyvMatchesFfmpegsConversion) {
  CameraFrameConverter converter;
  int width = 0;
  int height = 0;
  const std::string yuyv = Yuyv("testsrc2=rate=30", 640, 480);
  const uint8_t* bgr =
      Convert(converter, Format(V4L2_PIX_FMT_YUYV, 640, 480), Bytes(yuyv), yuyv.size(), &width, &height);
  ASSERT_NE(nullptr, bgr);
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);
  const double psnr = PsnrDb(bgr, YuyvAsBgr(640, 480));
  RecordProperty("yuyv_psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 40.0);
}

TEST_F(CameraFrames, JpegMatchesFfmpegsDecoding) {
  CameraFrameConverter converter;
  int width = 0;
  int height = 0;
  const std::string jpeg = Jpeg("testsrc2=rate=30", 640, 480);
  const uint8_t* bgr =
      Convert(converter, Format(V4L2_PIX_FMT_MJPEG, 640, 480), Bytes(jpeg), jpeg.size(), &width, &height);
  ASSERT_NE(nullptr, bgr);
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);
  const double psnr = PsnrDb(bgr, JpegAsBgr());
  RecordProperty("mjpg_psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 35.0);
}

TEST_F(CameraFrames, ShortOrBrokenDataGivesNoFrame) {
  CameraFrameConverter converter;
  int width = 0;
  int height = 0;
  const std::string yuyv = Yuyv("testsrc2=rate=30", 640, 480);
  EXPECT_EQ(nullptr,
            Convert(converter, Format(V4L2_PIX_FMT_YUYV, 640, 480), Bytes(yuyv), yuyv.size() - 1, &width, &height));
  // Rows narrower than the width say.
  EXPECT_EQ(nullptr, Convert(converter, CameraFormat{V4L2_PIX_FMT_YUYV, 640, 480, 640}, Bytes(yuyv), yuyv.size(),
                                       &width, &height));
  EXPECT_EQ(nullptr, Convert(converter, Format(V4L2_PIX_FMT_RGB24, 640, 480), Bytes(yuyv), yuyv.size(), &width,
                                       &height));
  // An odd width needs a whole last pixel pair in every row.
  EXPECT_EQ(nullptr, Convert(converter, CameraFormat{V4L2_PIX_FMT_YUYV, 639, 480, 639 * 2}, Bytes(yuyv), yuyv.size(),
                                       &width, &height));

  const std::string jpeg = Jpeg("testsrc2=rate=30", 640, 480);
  for (size_t cut : {jpeg.size() / 2, jpeg.size() - 3, size_t{100}, size_t{2}, size_t{0}})
    EXPECT_EQ(nullptr, Convert(converter, Format(V4L2_PIX_FMT_MJPEG, 640, 480), Bytes(jpeg), cut, &width, &height))
        << "cut at " << cut;
  EXPECT_EQ(nullptr,
            Convert(converter, Format(V4L2_PIX_FMT_MJPEG, 640, 480), Bytes(yuyv), yuyv.size(), &width, &height));
}

TEST_F(CameraFrames, SupportedSizesStayOthersBecome640x480) {
  const struct {
    int width, height, convertedWidth, convertedHeight;
  } cases[] = {{352, 288, 352, 288}, {800, 600, 640, 480}, {1280, 720, 640, 480}, {160, 120, 640, 480}};
  for (const auto& c : cases) {
    CameraFrameConverter converter;
    int width = 0;
    int height = 0;
    const std::string yuyv = Yuyv("color=c=red", c.width, c.height);
    const uint8_t* bgr =
        Convert(converter, Format(V4L2_PIX_FMT_YUYV, c.width, c.height), Bytes(yuyv), yuyv.size(), &width, &height);
    ASSERT_NE(nullptr, bgr) << c.width << " x " << c.height;
    EXPECT_EQ(c.convertedWidth, width);
    EXPECT_EQ(c.convertedHeight, height);
    ExpectEveryPixelNear(bgr, width * height, 0, 0, 255);
  }
}

}  // namespace
