#include "media/ilbc/IlbcEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "media/ilbc/EncoderFilters.h"
#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/IlbcDecoder.h"
#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LpcToLsf.h"
#include "media/ilbc/ResidualDecoder.h"
#include "media/ilbc/ResidualEncoder.h"

namespace {

using ilbc::FrameMode;
using ilbc::LpcFilter;

TEST(IlbcEncoder, InitialisesForTwentyAndThirtyMillisecondFramesOnly) {
  struct Case {
    int frameMs;
    int blockLength;
    int bytesPerFrame;
  };
  for (const Case& c : {Case{20, 160, 38}, Case{30, 240, 50}, Case{25, 0, 0}, Case{0, 0, 0}}) {
    iLBC_Enc_Inst_t encoder;
    EXPECT_EQ(c.bytesPerFrame, initEncode(&encoder, c.frameMs));
    EXPECT_EQ(c.blockLength, encoder.blockLength);
    EXPECT_EQ(c.bytesPerFrame, encoder.bytesPerFrame);
    std::vector<unsigned char> bytes(ilbc::kMaxBytesPerFrame, 0x55);
    std::vector<float> block(ilbc::kMaxBlockLength, 1000.0f);
    iLBC_encode(bytes.data(), block.data(), &encoder);
    EXPECT_TRUE(std::all_of(bytes.begin() + c.bytesPerFrame, bytes.end(), [](unsigned char b) { return b == 0x55; }))
        << c.frameMs << " ms";
  }
}

// Inputs at the edges of the 16-bit range: every frame must still be one
// that decoders accept (start position in range, empty-frame bit clear) and
// decode to finite samples.
TEST(IlbcEncoder, ExtremeInputsGiveDecodableFrames) {
  std::mt19937 random(3951);
  std::uniform_real_distribution<float> fullScale(-32768.0f, 32767.0f);
  const std::pair<std::string, std::function<float(int)>> inputs[] = {
      {"silence", [](int) { return 0.0f; }},
      {"direct current", [](int) { return 32767.0f; }},
      {"full-scale square wave", [](int n) { return n / 20 % 2 ? 32767.0f : -32768.0f; }},
      {"full-scale noise", [&](int) { return fullScale(random); }},
      {"one click", [](int n) { return n == 1000 ? 32767.0f : 0.0f; }},
      {"not-a-number", [](int n) { return n % 7 ? 100.0f : std::nanf(""); }},
      {"infinity", [](int n) { return n == 500 ? std::numeric_limits<float>::infinity() : 0.0f; }},
  };
  for (int frameMs : {20, 30}) {
    for (const auto& [name, sample] : inputs) {
      SCOPED_TRACE(name + ", " + std::to_string(frameMs) + " ms");
      const FrameMode& mode = *ilbc::FindFrameMode(frameMs);
      iLBC_Enc_Inst_t encoder;
      initEncode(&encoder, frameMs);
      iLBC_Dec_Inst_t decoder;
      initDecode(&decoder, frameMs, 1);
      for (int frame = 0; frame < 20; ++frame) {
        float block[ilbc::kMaxBlockLength];
        for (int i = 0; i < mode.blockLength; ++i) block[i] = sample(frame * mode.blockLength + i);
        unsigned char bytes[ilbc::kMaxBytesPerFrame];
        iLBC_encode(bytes, block, &encoder);
        ASSERT_TRUE(ilbc::IsDecodable(ilbc::UnpackFrame(bytes, mode), mode)) << "frame " << frame;
        float decoded[ilbc::kMaxBlockLength];
        iLBC_decode(decoded, bytes, &decoder, 1);
        for (int i = 0; i < mode.blockLength; ++i) ASSERT_TRUE(std::isfinite(decoded[i])) << "frame " << frame;
      }
    }
  }
}

// The encoder searches each target against the excitation it has rebuilt so
// far; that must be exactly what the decoder rebuilds from the packed frame,
// wherever the start state lies and whichever end of it is scalar-coded.
TEST(ResidualEncoder, RebuildsTheExcitationExactlyAsTheDecoderWill) {
  std::mt19937 random(1214);
  std::normal_distribution<float> noise(0.0f, 200.0f);
  for (int frameMs : {20, 30}) {
    const FrameMode& mode = *ilbc::FindFrameMode(frameMs);
    LpcFilter synthesis[ilbc::kMaxSubblocks];
    LpcFilter weighting[ilbc::kMaxSubblocks];
    float lsf[2 * ilbc::kLpcOrder];
    for (int i = 0; i < 2 * ilbc::kLpcOrder; ++i) lsf[i] = ilbc::kLsfMean[i % ilbc::kLpcOrder] * (i < 10 ? 1.0f : 0.9f);
    ilbc::SubblockFiltersFromLsf(ilbc::kLsfMean, lsf, mode, synthesis);
    for (int s = 0; s < mode.subblocks; ++s) ilbc::BandwidthExpand(synthesis[s], 0.4222f, weighting[s]);

    for (int start = 1; start < mode.subblocks; ++start) {
      for (int stateFirst : {0, 1}) {
        SCOPED_TRACE(std::to_string(frameMs) + " ms, start " + std::to_string(start) + ", state first " +
                     std::to_string(stateFirst));
        // Loud where the scalar-coded part should go, quiet elsewhere.
        float residual[ilbc::kMaxBlockLength];
        int loudFrom =
            (start - 1) * ilbc::kSubblockLength + (stateFirst ? 0 : ilbc::kStateLength - mode.stateShortLength);
        for (int i = 0; i < mode.blockLength; ++i) {
          bool loud = i >= loudFrom && i < loudFrom + mode.stateShortLength;
          residual[i] = noise(random) * (loud ? 10.0f : 1.0f);
        }
        ilbc::FrameParameters encoded;
        float rebuilt[ilbc::kMaxBlockLength];
        ilbc::EncodeResidual(residual, mode, synthesis, weighting, encoded, rebuilt);
        ASSERT_EQ(start, encoded.startSubblock);
        ASSERT_EQ(stateFirst, encoded.stateFirst);

        unsigned char bytes[ilbc::kMaxBytesPerFrame];
        ilbc::PackFrame(encoded, mode, bytes);
        float decoded[ilbc::kMaxBlockLength];
        ilbc::DecodeResidual(ilbc::UnpackFrame(bytes, mode), mode, synthesis, decoded);
        for (int i = 0; i < mode.blockLength; ++i) ASSERT_EQ(decoded[i], rebuilt[i]) << "sample " << i;
      }
    }
  }
}

// LsfToLpc and LpcToLsf undo each other to within the search grid.
TEST(LpcToLsf, InvertsLsfToLpc) {
  const float kGrid = 0.00079375f * 6.283185307f;
  std::vector<std::vector<float>> vectors = {std::vector<float>(ilbc::kLsfMean, ilbc::kLsfMean + ilbc::kLpcOrder)};
  // Codebook entries far apart, and a vector with a narrow formant.
  for (int row : {0, 37, 63}) {
    std::vector<float> v(ilbc::kLsfSplit1[row], ilbc::kLsfSplit1[row] + 3);
    v.insert(v.end(), ilbc::kLsfSplit2[2 * row], ilbc::kLsfSplit2[2 * row] + 3);
    v.insert(v.end(), ilbc::kLsfSplit3[2 * row], ilbc::kLsfSplit3[2 * row] + 4);
    ilbc::StabilizeLsf(v.data(), 1);
    vectors.push_back(v);
  }
  vectors.push_back({0.2f, 0.25f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f, 2.4f, 2.9f});
  for (const std::vector<float>& lsf : vectors) {
    LpcFilter lpc;
    ilbc::LsfToLpc(lsf.data(), lpc);
    float recovered[ilbc::kLpcOrder];
    ilbc::LpcToLsf(lpc, recovered);
    for (int i = 0; i < ilbc::kLpcOrder; ++i) EXPECT_NEAR(lsf[i], recovered[i], kGrid) << "LSF " << i;
  }
}

}  // namespace
