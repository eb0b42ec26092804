#include "media/ilbc/CodecTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/ilbc/StorageFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/media/ilbc/ConformanceVectors.h"

namespace {

int RunTool(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
  std::ostringstream out;
  int status = ilbc::RunCodecTool(arguments, out);
  if (errors) *errors = out.str();
  return status;
}

// The output is truncated where the reference outputs were rounded, which
// costs less than one step per sample.
TEST(CodecTool, DecodesStorageFilesAsTheReferenceDecoderDoes) {
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string reference;
  };
  const Case cases[] = {
      {{}, "speech_ref_enc_30ms.lbc", "speech_30ms_refdec_enh1_loss0.s16"},
      {{"--lose", "10"}, "speech_ref_enc_30ms.lbc", "speech_30ms_refdec_enh1_loss1.s16"},
      {{"--no-enhancer", "--lose", "10"}, "synthetic_ref_enc_20ms.lbc", "synthetic_20ms_refdec_enh0_loss1.s16"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.reference);
    std::vector<std::string> arguments = {"decode"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(ConformanceVector(c.input));
    arguments.push_back(folder.File("out.raw"));
    ASSERT_EQ(0, RunTool(arguments));
    EXPECT_GE(SnrAgainstVector(c.reference, ReadPcm(folder.File("out.raw"))), 50.0);
  }
}

TEST(CodecTool, RefusesBadCommandsAndFilesWithoutWritingOutput) {
  ScratchFolder folder;
  auto write = [&](const std::string& name, const std::string& contents) {
    std::ofstream(folder.File(name), std::ios::binary) << contents;
    return folder.File(name);
  };
  std::string good = write("good.lbc", "#!iLBC30\n" + std::string(50, '\x11'));
  std::string unknownHeader = write("header.lbc", "#!iLBC25\n" + std::string(50, '\x11'));
  std::string partial = write("partial.lbc", "#!iLBC20\n" + std::string(39, '\x11'));
  std::string out = folder.File("out.raw");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "usage:"},
      {{"encode", good, out}, 2, "usage:"},
      {{"decode", good}, 2, "an input and an output"},
      {{"decode", good, out, "extra"}, 2, "an input and an output"},
      {{"decode", "--lose", "0", good, out}, 2, "--lose"},
      {{"decode", "--lose", "x3", good, out}, 2, "--lose"},
      {{"decode", "--lose", "99999999999", good, out}, 2, "--lose"},
      {{"decode", good, out, "--lose"}, 2, "--lose"},
      {{"decode", "--quiet", good, out}, 2, "unknown option --quiet"},
      {{"decode", folder.File("missing.lbc"), out}, 1, "cannot read"},
      {{"decode", folder.Path(), out}, 1, "cannot read"},
      {{"decode", unknownHeader, out}, 1, "not an iLBC file"},
      {{"decode", partial, out}, 1, "partial frame (1 of 38 bytes)"},
      {{"decode", good, folder.Path() + "/no/such/folder/out.raw"}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(c.status, RunTool(c.arguments, &errors)) << errors;
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  ASSERT_EQ(0, RunTool({"decode", "--lose", "1", good, out}));
  EXPECT_EQ(480u, ReadWholeFile(out).size());
}

// The encode command, and an independent decoder's view of what it writes.

TEST(CodecToolEncode, WritesWholeFramesOfTheChosenLength) {
  ScratchFolder folder;
  std::string input = folder.File("in.raw");
  // 1000 samples: six 160-sample frames or four 240-sample frames, and a rest.
  std::string pcm = ReadWholeFile(ConformanceVector("speech_espeak_8k.s16")).substr(40000, 2000);
  std::ofstream(input, std::ios::binary) << pcm;
  struct Case {
    std::string frameMs;
    int frames;
  };
  for (const Case& c : {Case{"20", 6}, Case{"30", 4}}) {
    std::string output = folder.File("out" + c.frameMs + ".lbc");
    ASSERT_EQ(0, RunTool({"encode", c.frameMs, input, output}));
    ilbc::StorageFile file;
    std::string error;
    ASSERT_TRUE(ilbc::ParseStorageFile(ReadWholeFile(output), file, error)) << error;
    EXPECT_EQ(std::stoi(c.frameMs), file.frameMs);
    EXPECT_EQ(c.frames, file.FrameCount());
  }
}

TEST(CodecToolEncode, RefusesBadCommandsWithoutWritingOutput) {
  ScratchFolder folder;
  std::string input = folder.File("in.raw");
  std::ofstream(input, std::ios::binary) << std::string(960, '\x01');
  std::string out = folder.File("out.lbc");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"encode", "30", input}, 2, "usage:"},
      {{"encode", "30", input, out, "extra"}, 2, "usage:"},
      {{"encode", "25", input, out}, 2, "must be 20 or 30, not 25"},
      {{"encode", "030", input, out}, 2, "must be 20 or 30"},
      {{"encode", "30", folder.File("missing.raw"), out}, 1, "cannot read"},
      {{"encode", "30", folder.Path(), out}, 1, "cannot read"},
      {{"encode", "30", input, folder.Path() + "/no/such/folder/out.lbc"}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(c.status, RunTool(c.arguments, &errors)) << errors;
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Debian's ffmpeg decodes our 30 ms stream as well as it decodes the
// reference encoder's (it starts from other LSFs, so its first two frames
// are left out).
TEST(CodecToolEncode, IndependentDecoderReadsOurStreamAsWellAsTheReferenceStream) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder folder;
  std::string input = ConformanceVector("speech_espeak_8k.s16");
  std::string encoded = folder.File("ours.lbc");
  ASSERT_EQ(0, RunTool({"encode", "30", input, encoded}));
  std::string decoded = folder.File("ours.raw");
  std::string command =
      "ffmpeg -nostdin -loglevel error -f ilbc -i '" + encoded + "' -f s16le -acodec pcm_s16le '" + decoded + "'";
  ASSERT_EQ(0, std::system(command.c_str()));

  const size_t skip = 2 * 240;
  std::vector<int16_t> pcm = ReadPcm(input);
  double ours = SnrDb(pcm, ReadPcm(decoded), skip);
  double reference = SnrDb(pcm, ReadPcm(ConformanceVector("speech_30ms_ffmpeg51dec.s16")), skip);
  RecordProperty("ffmpeg_snr_ours_db", std::to_string(ours));
  RecordProperty("ffmpeg_snr_reference_db", std::to_string(reference));
  EXPECT_NEAR(reference, ours, 0.5);
}

}  // namespace
