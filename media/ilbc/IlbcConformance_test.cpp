// Our decoder against the outputs of the RFC 3951 reference decoder and of an
// independent decoder, on the conformance vectors kept in testdata/.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/media/ilbc/ConformanceVectors.h"

namespace {

// Our decoder's output for the named storage file, as the reference
// outputs were made.
std::vector<int16_t> DecodeVector(const std::string& name, bool enhancer, int loseEvery) {
  ilbc::StorageFile file = ReadConformanceFrames(name);
  return DecodeRounded(file.frames, file.frameMs, enhancer, loseEvery);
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
  double snr = SnrAgainstVector(referenceName, decoded);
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
      double snr = SnrAgainstVector(stem + "_ffmpeg51dec.s16", decoded, 2 * frameMs * 8);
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
    double snr = SnrAgainstVector(stem + "_refdec_enh0.s16", DecodeVector(stem + ".lbc", false, 0));
    RecordProperty(stem + "_snr_db", std::to_string(snr));
    EXPECT_GE(snr, 30.0);
  }
}

}  // namespace
