#include "media/ilbc/FrameBitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using ilbc::FrameMode;
using ilbc::FrameParameters;

// Random indices, each within its field; stages 2 and 3 of the first
// sub-block drawn from the part of the codebook they can reach.
FrameParameters RandomParameters(const FrameMode& mode, std::mt19937& random) {
  auto draw = [&](int bits) { return static_cast<int>(random() % (1u << bits)); };
  FrameParameters p;
  const int lsfBits[3] = {6, 7, 7};
  for (int i = 0; i < mode.lsfSets * 3; ++i) p.lsfIndices[i] = draw(lsfBits[i % 3]);
  p.startSubblock = 1 + static_cast<int>(random() % (mode.subblocks - 1));
  p.stateFirst = draw(1);
  p.scaleIndex = draw(6);
  for (int i = 0; i < mode.stateShortLength; ++i) p.stateIndices[i] = draw(3);
  const int gainBits[3] = {5, 4, 3};
  for (int k = 0; k < 3; ++k) {
    p.shortCbIndices[k] = draw(7);
    p.shortGainIndices[k] = draw(gainBits[k]);
    for (int s = 0; s < mode.codebookSubblocks; ++s) {
      p.cbIndices[s][k] = draw(s == 0 && k > 0 ? 7 : 8);
      p.gainIndices[s][k] = draw(gainBits[k]);
    }
  }
  for (int k = 1; k < 3; ++k) {
    int compact = p.cbIndices[0][k];
    p.cbIndices[0][k] = compact < 44 ? compact : (compact < 108 ? compact + 64 : compact + 128);
  }
  return p;
}

void ExpectSameIndices(const FrameParameters& a, const FrameParameters& b) {
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(FrameParameters)));
}

TEST(FrameBitstream, UnpackingRestoresEveryPackedIndex) {
  std::mt19937 random(3951);
  for (const FrameMode* mode : {&ilbc::kMode20Ms, &ilbc::kMode30Ms}) {
    SCOPED_TRACE(mode->frameMs);
    for (int round = 0; round < 200; ++round) {
      FrameParameters p = RandomParameters(*mode, random);
      p.emptyFrame = round % 2;
      std::vector<uint8_t> bytes(mode->bytesPerFrame + 1, 0xA5);
      ilbc::PackFrame(p, *mode, bytes.data());
      EXPECT_EQ(0xA5, bytes.back()) << "wrote past the frame";
      EXPECT_EQ(p.emptyFrame, bytes[mode->bytesPerFrame - 1] & 1) << "the empty-frame bit closes the frame";
      ExpectSameIndices(p, ilbc::UnpackFrame(bytes.data(), *mode));
    }
  }
}

// Bits go most significant first; class 1 fills the first 6 (20 ms) or 8
// (30 ms) bytes, class 2 the next 8 or 12, class 3 the rest.
TEST(FrameBitstream, PlacesFieldsByClassMostSignificantBitFirst) {
  struct Case {
    const char* what;
    const FrameMode* mode;
    void (*set)(FrameParameters&);
    int byte;
    uint8_t value;
  };
  const Case cases[] = {
      {"start after the 20 LSF bits", &ilbc::kMode20Ms, [](FrameParameters& p) { p.startSubblock = 3; }, 2, 0x0C},
      {"start after the 40 LSF bits", &ilbc::kMode30Ms, [](FrameParameters& p) { p.startSubblock = 5; }, 5, 0xA0},
      {"first LSF index", &ilbc::kMode30Ms, [](FrameParameters& p) { p.lsfIndices[0] = 33; }, 0, 33 << 2},
      {"sample 0, class-2 bit", &ilbc::kMode20Ms, [](FrameParameters& p) { p.stateIndices[0] = 4; }, 6, 0x80},
      {"sample 0, class-3 bits", &ilbc::kMode20Ms, [](FrameParameters& p) { p.stateIndices[0] = 3; }, 14, 0xC0},
      {"sample 0, class-2 bit", &ilbc::kMode30Ms, [](FrameParameters& p) { p.stateIndices[0] = 4; }, 8, 0x80},
      {"sample 0, class-3 bits", &ilbc::kMode30Ms, [](FrameParameters& p) { p.stateIndices[0] = 3; }, 20, 0xC0},
      {"empty-frame bit", &ilbc::kMode30Ms, [](FrameParameters& p) { p.emptyFrame = 1; }, 49, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.mode->frameMs));
    FrameParameters p;
    c.set(p);
    std::vector<uint8_t> bytes(c.mode->bytesPerFrame);
    ilbc::PackFrame(p, *c.mode, bytes.data());
    std::vector<uint8_t> expected(c.mode->bytesPerFrame, 0);
    expected[c.byte] = c.value;
    EXPECT_EQ(expected, bytes);
  }
}

// Stages 2 and 3 of the first 40-sample sub-block reach only 128 codebook
// vectors (0-43, 108-171, 236-255), which the bitstream numbers 0-127.
TEST(FrameBitstream, FirstSubblockLaterStagesUseCompactNumbering) {
  struct Case {
    int sent;
    int meant;
  };
  // Full indices below 108 are sent unchanged, so packing one writes that number.
  const Case cases[] = {{0, 0}, {43, 43}, {44, 108}, {107, 171}};
  for (const FrameMode* mode : {&ilbc::kMode20Ms, &ilbc::kMode30Ms}) {
    for (const Case& c : cases) {
      FrameParameters p;
      p.cbIndices[0][1] = c.sent;
      p.cbIndices[0][2] = c.sent;
      std::vector<uint8_t> bytes(mode->bytesPerFrame);
      ilbc::PackFrame(p, *mode, bytes.data());
      FrameParameters unpacked = ilbc::UnpackFrame(bytes.data(), *mode);
      EXPECT_EQ(c.meant, unpacked.cbIndices[0][1]) << mode->frameMs << " ms, sent " << c.sent;
      EXPECT_EQ(c.meant, unpacked.cbIndices[0][2]) << mode->frameMs << " ms, sent " << c.sent;
    }
  }
}

TEST(FrameBitstream, OnlyFramesWithAStartInsideAndNoEmptyMarkAreDecodable) {
  struct Case {
    const FrameMode* mode;
    int start;
    int empty;
    bool decodable;
  };
  const Case cases[] = {
      {&ilbc::kMode20Ms, 0, 0, false}, {&ilbc::kMode20Ms, 1, 0, true},  {&ilbc::kMode20Ms, 3, 0, true},
      {&ilbc::kMode20Ms, 2, 1, false}, {&ilbc::kMode30Ms, 0, 0, false}, {&ilbc::kMode30Ms, 5, 0, true},
      {&ilbc::kMode30Ms, 6, 0, false}, {&ilbc::kMode30Ms, 7, 0, false}, {&ilbc::kMode30Ms, 1, 1, false},
  };
  for (const Case& c : cases) {
    FrameParameters p;
    p.startSubblock = c.start;
    p.emptyFrame = c.empty;
    EXPECT_EQ(c.decodable, ilbc::IsDecodable(p, *c.mode)) << c.mode->frameMs << " ms, start " << c.start;
  }
}

}  // namespace
