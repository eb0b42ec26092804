#include "CodecTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ConformanceVectors.h"
#include "TestSupport.h"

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

}  // namespace
