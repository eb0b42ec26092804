// Our encoder against the bitstreams of the RFC 3951 reference encoder, and
// the quality of what it sends, on the conformance vectors kept in testdata/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "media/ilbc/IlbcEncoder.h"
#include "testsupport/media/ilbc/ConformanceVectors.h"

namespace {

// Whole frames only, as the reference encoder's test program reads them.
std::vector<uint8_t> Encode(const std::vector<int16_t>& input, int frameMs) {
  iLBC_Enc_Inst_t encoder;
  int bytesPerFrame = initEncode(&encoder, frameMs);
  std::vector<uint8_t> frames;
  float block[ilbc::kMaxBlockLength];
  for (size_t at = 0; at + encoder.blockLength <= input.size(); at += encoder.blockLength) {
    for (int i = 0; i < encoder.blockLength; ++i) block[i] = input[at + i];
    frames.resize(frames.size() + bytesPerFrame);
    iLBC_encode(frames.data() + frames.size() - bytesPerFrame, block, &encoder);
  }
  return frames;
}

struct EncoderCase {
  std::string source;  // "speech" or "synthetic"
  int frameMs;
};

void PrintTo(const EncoderCase& c, std::ostream* out) { *out << c.source << " " << c.frameMs << " ms"; }

std::string InputOf(const std::string& source) {
  return ConformanceVector(source == "speech" ? "speech_espeak_8k.s16" : "synthetic_8k.s16");
}

class AgainstReferenceEncoder : public testing::TestWithParam<EncoderCase> {};

TEST_P(AgainstReferenceEncoder, MostFramesAreBitIdentical) {
  const EncoderCase& c = GetParam();
  ilbc::StorageFile reference = ReadConformanceFrames(c.source + "_ref_enc_" + std::to_string(c.frameMs) + "ms.lbc");
  std::vector<uint8_t> ours = Encode(ReadPcm(InputOf(c.source)), c.frameMs);
  ASSERT_EQ(ours.size(), reference.frames.size());
  int identical = 0;
  for (int f = 0; f < reference.FrameCount(); ++f) {
    identical += std::equal(reference.Frame(f), reference.Frame(f) + reference.bytesPerFrame,
                            ours.data() + f * reference.bytesPerFrame);
  }
  double share = 100.0 * identical / reference.FrameCount();
  RecordProperty("identical_percent", std::to_string(share));
  EXPECT_GE(share, 90.0);
}

INSTANTIATE_TEST_SUITE_P(Vectors, AgainstReferenceEncoder,
                         testing::Values(EncoderCase{"speech", 20}, EncoderCase{"speech", 30},
                                         EncoderCase{"synthetic", 20}, EncoderCase{"synthetic", 30}),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                           return info.param.source + std::to_string(info.param.frameMs) + "ms";
                         });

// Speech through our encoder and decoder keeps as much of the input as it
// does through the reference pair. The enhancer delays the output by one
// sub-block (20 ms) or two (30 ms).
TEST(RoundTrip, SpeechQualityMatchesTheReferencePair) {
  struct Case {
    int frameMs;
    bool enhancer;
  };
  std::vector<int16_t> input = ReadPcm(InputOf("speech"));
  for (const Case& c : {Case{20, false}, Case{30, false}, Case{20, true}, Case{30, true}}) {
    std::string stem = "speech_" + std::to_string(c.frameMs) + "ms";
    SCOPED_TRACE(stem + (c.enhancer ? " enhanced" : " plain"));
    size_t delay = c.enhancer ? (c.frameMs == 20 ? 40 : 80) : 0;
    double ours = SnrDb(input, DecodeRounded(Encode(input, c.frameMs), c.frameMs, c.enhancer), 0, delay);
    std::string referenceName = stem + "_refdec_enh" + (c.enhancer ? "1" : "0") + "_loss0.s16";
    double reference = SnrDb(input, ReadPcm(ConformanceVector(referenceName)), 0, delay);
    RecordProperty(stem + (c.enhancer ? "_enhanced" : "_plain") + "_snr_db", std::to_string(ours));
    RecordProperty(stem + (c.enhancer ? "_enhanced" : "_plain") + "_reference_snr_db", std::to_string(reference));
    EXPECT_NEAR(reference, ours, 0.5);
  }
}

}  // namespace
