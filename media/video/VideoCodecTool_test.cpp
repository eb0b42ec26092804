#include "media/video/VideoCodecTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "testsupport/media/video/TestFramePackets.h"

namespace {

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct ToolRun {
  int status;
  std::string out;
  std::string errors;
};

ToolRun RunTool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream errors;
  const int status = RunVideoCodecTool(arguments, out, errors);
  return {status, out.str(), errors.str()};
}

// The bit rate printed is that of the stream written, at the frame rate given.
TEST(VideoCodecTool, EncodeTimesTheFramesAtTheRateGivenAndPrintsTheBitRate) {
  ScratchFolder folder;
  Bytes frames;
  for (uint64_t n = 0; n < 10; ++n) {
    const Bytes frame = ScaledPatternFrame(n, 176, 144);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  WriteFile(folder.File("in.bgr"), frames);

  const ToolRun run =
      RunTool({"encode", "--rate", "12.5", "176", "144", "100000", folder.File("in.bgr"), folder.File("out.h264")});
  ASSERT_EQ(0, run.status) << run.errors;
  int encoded = 0;
  int kbitPerSecond = 0;
  char rate[16] = {};
  ASSERT_EQ(3, std::sscanf(run.out.c_str(), "%d of 10 frames encoded, %d kbit/s at %15s frames/s", &encoded,
                           &kbitPerSecond, rate))
      << run.out;
  EXPECT_GT(encoded, 0);
  EXPECT_STREQ("12.5", rate);
  const size_t streamBytes = ReadWholeFile(folder.File("out.h264")).size();
  EXPECT_EQ(std::lround(streamBytes * 8 * 12.5 / 10 / 1000), kbitPerSecond);

  for (const char* bad : {"0", "-5", "fast", "20000"})
    EXPECT_EQ(2, RunTool({"encode", "--rate", bad, "176", "144", "100000", folder.File("in.bgr"),
                          folder.File("bad.h264")})
                     .status)
        << bad;
}

TEST(VideoCodecTool, ReceivePrintsEachResultAndWritesEachPicture) {
  ScratchFolder folder;
  std::vector<Bytes> packets = EncodedFramePackets(176, 144, 3);
  ASSERT_EQ(3u, packets.size());
  const std::vector<Bytes> cif = EncodedFramePackets(352, 288, 1);
  ASSERT_EQ(1u, cif.size());
  packets.push_back(Bytes{0, 176, 0, 144});                                        // header only
  packets.push_back(FramePacket(800, 600, cif[0].data() + 4, cif[0].size() - 4));  // unsupported size
  packets.push_back(FramePacket(176, 144, cif[0].data() + 4, cif[0].size() - 4));  // mismatched header
  packets.push_back(cif[0]);
  WriteFile(folder.File("in.rec"), FramePacketRecords(packets));

  const ToolRun run = RunTool({"receive", folder.File("in.rec"), folder.File("out.bgr")});
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("76032\n76032\n76032\n-1\n-1\n-6\n304128\n", run.out);
  EXPECT_EQ(3u * 76032 + 304128, ReadWholeFile(folder.File("out.bgr")).size());
}

TEST(VideoCodecTool, ReceiveReportsAnInputCutInsideARecord) {
  ScratchFolder folder;
  const std::vector<Bytes> packets = EncodedFramePackets(176, 144, 2);
  ASSERT_EQ(2u, packets.size());
  Bytes input = FramePacketRecords(packets);
  input.resize(input.size() - 1);
  WriteFile(folder.File("in.rec"), input);

  const ToolRun run = RunTool({"receive", folder.File("in.rec"), folder.File("out.bgr")});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("76032\n", run.out);
  EXPECT_NE(std::string::npos, run.errors.find("ends inside a record")) << run.errors;
  EXPECT_EQ(2, RunTool({"receive", folder.File("in.rec")}).status);
}

}  // namespace
