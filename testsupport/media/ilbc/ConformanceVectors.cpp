#include "testsupport/media/ilbc/ConformanceVectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "media/ilbc/IlbcDecoder.h"
#include "testsupport/TestSupport.h"

std::string ConformanceVector(const std::string& name) {
  std::string path = VISTREL_SOURCE_DIR "/media/ilbc/testdata/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << "conformance vector missing: " << path;
  return path;
}

ilbc::StorageFile ReadConformanceFrames(const std::string& name) {
  ilbc::StorageFile file;
  std::string error;
  EXPECT_TRUE(ilbc::ParseStorageFile(ReadWholeFile(ConformanceVector(name)), file, error)) << name << ": " << error;
  return file;
}

std::vector<int16_t> ReadPcm(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

std::vector<int16_t> DecodeRounded(const std::vector<uint8_t>& frames, int frameMs, bool enhancer, int loseEvery) {
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, frameMs, enhancer ? 1 : 0);
  std::vector<int16_t> out;
  if (decoder.bytesPerFrame == 0) return out;  // a vector that did not parse
  float block[ilbc::kMaxBlockLength];
  int frameCount = static_cast<int>(frames.size()) / decoder.bytesPerFrame;
  for (int f = 0; f < frameCount; ++f) {
    bool lost = loseEvery > 0 && f % loseEvery == loseEvery - 1;
    iLBC_decode(block, frames.data() + f * decoder.bytesPerFrame, &decoder, lost ? 0 : 1);
    for (int i = 0; i < decoder.blockLength; ++i) {
      out.push_back(static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(block[i])))));
    }
  }
  return out;
}

double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t skip, size_t delay) {
  double signal = 0;
  double noise = 0;
  for (size_t i = skip; i < reference.size() && i + delay < decoded.size(); ++i) {
    double r = reference[i];
    double d = decoded[i + delay] - r;
    signal += r * r;
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

double SnrAgainstVector(const std::string& referenceName, const std::vector<int16_t>& decoded, size_t skip) {
  std::vector<int16_t> reference = ReadPcm(ConformanceVector(referenceName));
  EXPECT_EQ(reference.size(), decoded.size()) << referenceName;
  return SnrDb(reference, decoded, skip);
}
