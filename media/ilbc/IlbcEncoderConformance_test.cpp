// Our encoder against the bitstreams of the RFC 3951 reference encoder, and
// the quality of what it sends, on the shared conformance vectors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "IlbcDecoder.h"
#include "IlbcEncoder.h"
#include "StorageFile.h"
#include "TestSupport.h"

namespace {

const std::string kVectors = VISTREL_SOURCE_DIR "/../shared/ilbc-vectors/";

std::vector<int16_t> ReadPcm(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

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

std::string InputOf(const std::string& source) {
  return kVectors + (source == "speech" ? "speech_espeak_8k.s16" : "synthetic_8k.s16");
}

class AgainstReferenceEncoder : public testing::TestWithParam<EncoderCase> {};

TEST_P(AgainstReferenceEncoder, MostFramesAreBitIdentical) {
  const EncoderCase& c = GetParam();
  ilbc::StorageFile reference;
  std::string error;
  ASSERT_TRUE(ilbc::ParseStorageFile(
      ReadWholeFile(kVectors + c.source + "_ref_enc_" + std::to_string(c.frameMs) + "ms.lbc"), reference, error))
      << error;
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

}  // namespace
