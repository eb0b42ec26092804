// The sound libraries' own diagnostics: each distinct line once in the log,
// none on the terminal, first on a sink of the test's own and then through
// the real libraries' handlers.
#include "media/audio/SoundLibraryDiagnostics.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

// The log's lines without their time stamps.
std::vector<std::string> LoggedTexts(const std::string& path) {
  std::istringstream log(ReadWholeFile(path));
  std::vector<std::string> texts;
  for (std::string line; std::getline(log, line);) {
    const auto gap = line.find("  ");
    texts.push_back(gap == std::string::npos ? line : line.substr(gap + 2));
  }
  return texts;
}

TEST(SoundLibraryDiagnostics, EachDistinctLineIsLoggedOnceWhereverTheLogIsNow) {
  ScratchFolder folder;
  SoundLibraryDiagnostics diagnostics;
  diagnostics.SetLogPath(folder.File("first.log"));
  for (const char* line : {"one", "two\n", "one", "two", "one\r\n"}) diagnostics.Report(line);
  EXPECT_EQ(LoggedTexts(folder.File("first.log")),
            (std::vector<std::string>{"Sound library: one", "Sound library: two"}));

  diagnostics.SetLogPath(folder.File("second.log"));
  diagnostics.Report("one");
  diagnostics.Report("three");
  EXPECT_EQ(LoggedTexts(folder.File("second.log")), std::vector<std::string>{"Sound library: three"});
}

TEST(SoundLibraryDiagnostics, ALibraryThatKeepsSayingNewThingsIsCutOffWithOneNotice) {
  ScratchFolder folder;
  SoundLibraryDiagnostics diagnostics;
  diagnostics.SetLogPath(folder.File("main.log"));
  for (size_t line = 0; line < SoundLibraryDiagnostics::kMaxDistinctLines + 10; ++line)
    diagnostics.Report("line " + std::to_string(line));
  const auto texts = LoggedTexts(folder.File("main.log"));
  ASSERT_EQ(texts.size(), SoundLibraryDiagnostics::kMaxDistinctLines + 1);
  EXPECT_EQ(texts[SoundLibraryDiagnostics::kMaxDistinctLines - 1],
            "Sound library: line " + std::to_string(SoundLibraryDiagnostics::kMaxDistinctLines - 1));
  EXPECT_EQ(texts.back(), "Sound library: further diagnostics are not logged");
}

// An unknown device name and a server that does not run: both libraries
// complain, each time they are asked, and neither reaches the terminal.
TEST(SoundLibraryDiagnostics, TheLibrariesOwnLinesReachTheLogOnceAndNeverTheTerminal) {
  ScratchFolder folder;
  const std::string log = folder.File("main.log");
  SoundLibraryDiagnostics::TakeOverLibraryOutput();
  SoundLibraryDiagnostics::Process().SetLogPath(log);
  setenv("JACK_DEFAULT_SERVER", ("vistrel-no-server-" + std::to_string(getpid())).c_str(), 1);

  testing::internal::CaptureStderr();
  for (int attempt = 0; attempt < 2; ++attempt) {
    snd_pcm_t* pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "vistrel_no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
    jack_status_t status{};
    EXPECT_EQ(jack_client_open("vistrel-test", JackNoStartServer, &status), nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("JACK_DEFAULT_SERVER");

  const auto texts = LoggedTexts(log);
  std::set<std::string> distinct(texts.begin(), texts.end());
  EXPECT_EQ(distinct.size(), texts.size()) << ReadWholeFile(log);
  const std::string all = ReadWholeFile(log);
  // JACK's lines name no device: an earlier start of the sound library in
  // this process may have logged them already, elsewhere.
  EXPECT_EQ(CountOccurrences(all, "Unknown PCM vistrel_no_such_device"), 1u) << all;
}

}  // namespace
