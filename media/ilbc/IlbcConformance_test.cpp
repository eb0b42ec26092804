// Our decoder against the outputs of the RFC 3951 reference decoder and of an
// independent decoder, on the shared conformance vectors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ConformanceVectors.h"
#include "IlbcDecoder.h"
#include "StorageFile.h"
#include "TestSupport.h"

namespace {

std::vector<int16_t> ReadPcm(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

// Decodes like the reference outputs were made: every `loseEvery`th frame
// (0-based index % loseEvery == loseEvery - 1) lost, output rounded to the
// nearest integer and clipped.
std::vector<int16_t> DecodeVector(const std::string& name, bool enhancer, int loseEvery) {
  ilbc::StorageFile file;
  std::string error;
  EXPECT_TRUE(ilbc::ParseStorageFile(ReadWholeFile(ConformanceVector(name)), file, error)) << error;
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, file.frameMs, enhancer ? 1 : 0);
  std::vector<int16_t> out;
  float block[ilbc::kMaxBlockLength];
  for (int f = 0; f < file.FrameCount(); ++f) {
    bool lost = loseEvery > 0 && f % loseEvery == loseEvery - 1;
    iLBC_decode(block, file.Frame(f), &decoder, lost ? 0 : 1);
    for (int i = 0; i < decoder.blockLength; ++i) {
      double rounded = std::nearbyint(block[i]);
      out.push_back(static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, rounded))));
    }
  }
  return out;
}

double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t skip = 0) {
  EXPECT_EQ(reference.size(), decoded.size());
  double signal = 0;
  double noise = 0;
  for (size_t i = skip; i < reference.size() && i < decoded.size(); ++i) {
    double r = reference[i];
    double d = decoded[i] - r;
    signal += r * r;
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

struct ReferenceCase {
  std::string source;  // "speech" or "synthetic"
  int frameMs;
  bool enhancer;
  bool loss;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) {
  *out << c.source << " " << c.frameMs << " ms" << (c.enhancer ? ", enhancer" : "") << (c.loss ? ", loss" : "");
}

class AgainstReferenceDecoder : public testing::TestWithParam<ReferenceCase> {};

TEST_P(AgainstReferenceDecoder, MatchesWithinTarget) {
  const ReferenceCase& c = GetParam();
  std::string stem = c.source + "_" + std::to_string(c.frameMs) + "ms";
  std::vector<int16_t> decoded =
      DecodeVector(c.source + "_ref_enc_" + std::to_string(c.frameMs) + "ms.lbc", c.enhancer, c.loss ? 10 : 0);
  std::string referenceName = stem + "_refdec_enh" + (c.enhancer ? "1" : "0") + "_loss" + (c.loss ? "1" : "0") + ".s16";
  std::vector<int16_t> reference = ReadPcm(ConformanceVector(referenceName));
  double snr = SnrDb(reference, decoded);
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GE(snr, c.loss ? 40.0 : 50.0);
}

std::vector<ReferenceCase> AllReferenceCases() {
  std::vector<ReferenceCase> cases;
  for (const char* source : {"speech", "synthetic"})
    for (int frameMs : {20, 30})
      for (bool enhancer : {false, true})
        for (bool loss : {false, true}) cases.push_back({source, frameMs, enhancer, loss});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Vectors, AgainstReferenceDecoder, testing::ValuesIn(AllReferenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           const ReferenceCase& c = info.param;
                           return c.source + std::to_string(c.frameMs) + "ms" + (c.enhancer ? "Enhanced" : "Plain") +
                                  (c.loss ? "WithLoss" : "NoLoss");
                         });

// An independent fixed-point decoder without enhancer; it starts from other
// LSFs, so its first two frames are left out.
TEST(AgainstIndependentDecoder, MatchesWithinTarget) {
  for (const char* source : {"speech", "synthetic"}) {
    for (int frameMs : {20, 30}) {
      std::string stem = std::string(source) + "_" + std::to_string(frameMs) + "ms";
      SCOPED_TRACE(stem);
      std::vector<int16_t> decoded =
          DecodeVector(std::string(source) + "_ref_enc_" + std::to_string(frameMs) + "ms.lbc", false, 0);
      double snr = SnrDb(ReadPcm(ConformanceVector(stem + "_ffmpeg51dec.s16")), decoded, 2 * frameMs * 8);
      RecordProperty(stem + "_snr_db", std::to_string(snr));
      EXPECT_GE(snr, 30.0);
    }
  }
}

// Frames of random bits (with a valid start position) exercise every index
// value, including those no encoder sends.
TEST(RandomFrames, MatchReferenceDecoder) {
  for (int frameMs : {20, 30}) {
    std::string stem = "random_" + std::to_string(frameMs) + "ms";
    SCOPED_TRACE(stem);
    double snr = SnrDb(ReadPcm(ConformanceVector(stem + "_refdec_enh0.s16")), DecodeVector(stem + ".lbc", false, 0));
    RecordProperty(stem + "_snr_db", std::to_string(snr));
    EXPECT_GE(snr, 30.0);
  }
}

}  // namespace
