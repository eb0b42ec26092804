#include "media/ilbc/IlbcDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "media/ilbc/FrameBitstream.h"

namespace {

using Frame = std::vector<uint8_t>;

Frame RandomBytes(int size, std::mt19937& random) {
  Frame frame(size);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  return frame;
}

// A decodable frame of random indices.
Frame RandomFrame(const ilbc::FrameMode& mode, std::mt19937& random) {
  Frame frame = RandomBytes(mode.bytesPerFrame, random);
  ilbc::FrameParameters p = ilbc::UnpackFrame(frame.data(), mode);
  p.startSubblock = 1 + static_cast<int>(random() % (mode.subblocks - 1));
  p.emptyFrame = 0;
  ilbc::PackFrame(p, mode, frame.data());
  return frame;
}

// Every index at the top of its field.
Frame LargestIndices(const ilbc::FrameMode& mode) {
  Frame frame(mode.bytesPerFrame, 0xFF);
  ilbc::FrameParameters p = ilbc::UnpackFrame(frame.data(), mode);
  p.startSubblock = mode.subblocks - 1;
  p.emptyFrame = 0;
  ilbc::PackFrame(p, mode, frame.data());
  return frame;
}

std::vector<float> Decode(iLBC_Dec_Inst_t& decoder, const uint8_t* bytes, int decodeMode) {
  std::vector<float> block(decoder.blockLength);
  iLBC_decode(block.data(), bytes, &decoder, decodeMode);
  return block;
}

TEST(IlbcDecoder, InitialisesForTwentyAndThirtyMillisecondFramesOnly) {
  struct Case {
    int frameMs;
    int blockLength;
    int bytesPerFrame;
  };
  for (const Case& c : {Case{20, 160, 38}, Case{30, 240, 50}, Case{25, 0, 0}, Case{0, 0, 0}}) {
    iLBC_Dec_Inst_t decoder;
    EXPECT_EQ(c.blockLength, initDecode(&decoder, c.frameMs, 1));
    EXPECT_EQ(c.blockLength, decoder.blockLength);
    EXPECT_EQ(c.bytesPerFrame, decoder.bytesPerFrame);
    std::vector<float> block(ilbc::kMaxBlockLength, 7.0f);
    Frame frame(ilbc::kMaxBytesPerFrame, 0x55);
    iLBC_decode(block.data(), frame.data(), &decoder, 1);
    int untouched = static_cast<int>(std::count(block.begin(), block.end(), 7.0f));
    EXPECT_EQ(ilbc::kMaxBlockLength - c.blockLength, untouched) << c.frameMs << " ms";
  }
}

TEST(IlbcDecoder, AnyFrameDecodesToFiniteSamples) {
  std::mt19937 random(20041214);
  for (int frameMs : {20, 30}) {
    for (int enhancer : {0, 1}) {
      SCOPED_TRACE(std::to_string(frameMs) + " ms, enhancer " + std::to_string(enhancer));
      const ilbc::FrameMode& mode = *ilbc::FindFrameMode(frameMs);
      iLBC_Dec_Inst_t decoder;
      initDecode(&decoder, frameMs, enhancer);
      std::vector<Frame> frames = {Frame(mode.bytesPerFrame, 0x00), Frame(mode.bytesPerFrame, 0xFF),
                                   LargestIndices(mode)};
      for (int i = 0; i < 300; ++i) {
        frames.push_back(i % 2 ? RandomBytes(mode.bytesPerFrame, random) : RandomFrame(mode, random));
      }
      for (size_t i = 0; i < frames.size(); ++i) {
        int decodeMode = i % 7 == 6 ? 0 : 1;
        for (float sample : Decode(decoder, frames[i].data(), decodeMode)) {
          ASSERT_TRUE(std::isfinite(sample)) << "frame " << i;
        }
      }
    }
  }
}

// A frame that cannot be decoded, or a decode mode other than 1, gives the
// same output as a frame declared lost.
TEST(IlbcDecoder, UndecodableFramesAreConcealed) {
  struct Case {
    const char* what;
    int start;
    int empty;
    int decodeMode;
    bool nullBytes;
  };
  const Case cases[] = {
      {"start 0", 0, 0, 1, false},     {"start past the frame", 7, 0, 1, false},
      {"empty frame", 2, 1, 1, false}, {"decode mode 2", 2, 0, 2, false},
      {"no bytes", 2, 0, 1, true},
  };
  std::mt19937 random(7);
  const ilbc::FrameMode& mode = ilbc::kMode30Ms;
  std::vector<Frame> history;
  for (int i = 0; i < 5; ++i) history.push_back(RandomFrame(mode, random));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iLBC_Dec_Inst_t tested;
    iLBC_Dec_Inst_t lost;
    initDecode(&tested, 30, 1);
    initDecode(&lost, 30, 1);
    for (const Frame& frame : history) {
      Decode(tested, frame.data(), 1);
      Decode(lost, frame.data(), 1);
    }
    Frame frame = RandomFrame(mode, random);
    ilbc::FrameParameters p = ilbc::UnpackFrame(frame.data(), mode);
    p.startSubblock = c.start;
    p.emptyFrame = c.empty;
    ilbc::PackFrame(p, mode, frame.data());
    std::vector<float> concealed = Decode(lost, nullptr, 0);
    EXPECT_EQ(concealed, Decode(tested, c.nullBytes ? nullptr : frame.data(), c.decodeMode));
    Frame next = RandomFrame(mode, random);
    EXPECT_EQ(Decode(lost, next.data(), 1), Decode(tested, next.data(), 1)) << "the state afterwards differs";
  }
}

}  // namespace
