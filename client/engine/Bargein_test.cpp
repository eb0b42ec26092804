// Barge-ins on a prepared controller: the player thread runs for real, its
// waits go through a hand-moved clock that counts short pauses, and after
// every pause the test notes the audio engine's barge-in state and the mode.
// The result is a timeline of state changes, in milliseconds of waiting since
// the barge-in arrived. Prompts come from a loopback HTTP server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "client/engine/BargeinPromptDownload.h"
#include "common/base/FileHelpers.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/common/base/TextPayload.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kPeerId = 900;
constexpr uint32_t kCallSession = 31;
constexpr const char* kOtherPartyText = "Admin Barge In is in progress. The call will resume soon.";
constexpr const char* kFailureLine = "  Start.OrvikCommon.ThreadBargeinPlayerTask failed .Application should exit...  ";
constexpr size_t kWavHeaderBytes = 44;

// Notes what the player shows; texts can be held on screen until released.
class TextRecorder : public OrvikCommon {
 public:
  using OrvikCommon::OnReceiveBargeinControlMessage;

  struct Shown {
    std::string text;
    int timeoutMs;
    bool question;
    job_unit_context job;
    uint16_t mode;  // the barge-in mode while it is shown
  };

  std::vector<Shown> ShownTexts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  void HoldTexts(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdTexts_ = hold;
    released_.notify_all();
  }

 protected:
  bool showMessage(const std::string& text, int timeoutMs, uint8_t flag, bool question,
                   const job_unit_context* job) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      shown_.push_back(Shown{text, timeoutMs, question, job ? *job : job_unit_context(), BargeinMode()});
      released_.wait(lock, [this] { return !holdTexts_; });
    }
    return OrvikCommon::showMessage(text, timeoutMs, flag, question, job);
  }
  // Nobody closes the box: its display time passes at once.
  int PostGuiCommandAndWait(uint8_t, uint32_t, const std::string&, int, uint8_t) override { return GuiAnswer::kNone; }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Shown> shown_;
  bool holdTexts_ = false;
};

std::string ControlText(int type, int audience, const std::string& duration, const std::string& title,
                        const std::string& address = "") {
  return "admin|ctl|" + std::to_string(type) + "|" + std::to_string(audience) + "|" + duration + "|x|" + title +
         "|content|" + address;
}

// A sox tone as an 8 kHz 16-bit mono WAV file's bytes.
std::string SoxTone(const ScratchFolder& folder, double seconds, int hertz) {
  const std::string path = folder.File("tone" + std::to_string(hertz) + ".wav");
  const std::string command = "sox -n -r 8000 -c 1 -b 16 " + path + " synth " + std::to_string(seconds) + " sine " +
                              std::to_string(hertz) + " vol 0.5";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadWholeFile(path);
}

size_t SampleBytes(const std::string& wav) { return wav.size() - kWavHeaderBytes; }

class Bargein : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new LocalHttpServer(); }
  static void TearDownTestSuite() { delete server; }

  Bargein() {
    controller_.TestClock().CountSubsecondPauses();
    controller_.TestClock().OnPause([this](int count) { NoteState(count); });
    SessionRecord& record = *controller_.Session();
    record.loggedIn = 1;
    record.LOCAL_USER_NUMERIC_ID = kOwnId;
    record.DEST_USER_NUMERIC_ID = kPeerId;
    record.CALL_SESSION_ID = kCallSession;
    record.userType = 1;
    const std::string fallback = controller_.BargeinPromptPath();
    std::filesystem::create_directories(std::filesystem::path(fallback).parent_path());
    const std::string command = std::string(VISTREL_SOURCE_DIR) + "/resources/make-bargein-prompt.sh " + fallback;
    EXPECT_EQ(std::system(command.c_str()), 0);
    fallbackBytes_ = SampleBytes(ReadWholeFile(fallback));
  }
  ~Bargein() override { unsetenv("VISTREL_PROMPT_DOWNLOAD_TIME_LIMIT"); }

  void SetUp() override { ASSERT_NE(server->Port(), 0); }
  // Whatever failed, no player stays behind on a held text.
  void TearDown() override {
    controller_.HoldTexts(false);
    EXPECT_TRUE(Eventually([this] { return controller_.RunningBargeinPlayers() == 0; }));
  }

  // Hands the control text over as the dispatch does and waits until the
  // player has ended.
  void Barge(const std::string& text, bool local = true) {
    Start(text, local);
    ASSERT_TRUE(Eventually([this] { return controller_.RunningBargeinPlayers() == 0; }));
  }
  void Start(const std::string& text, bool local = true) {
    job_unit_context job;
    job.message_code = local ? 188 : 151;
    GiveTextPayload(job, text);
    EXPECT_TRUE(controller_.OnReceiveBargeinControlMessage(job, local));
    std::free(job.data_buffer);
  }
  // A fresh timeline for the next barge-in.
  void Restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    timeline_.clear();
    lastState_.clear();
    waitedMs_ = 0;
  }
  std::vector<std::string> Noted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeline_;
  }
  int64_t WaitedMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waitedMs_;
  }
  size_t LogCount(const std::string& line) const {
    const std::string log = controller_.Log();
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  std::string DownloadedPrompt() const { return controller_.DataFolder() + "download_prompt.wav"; }

  static std::string State(const AudioInOutStreamManager& audio, uint16_t mode) {
    const auto prompt = audio.BargeInPrompt();
    return std::string(audio.mBargeInActive ? "active" : "idle") + (audio.mBargeInMuteRemote ? " muted" : "") +
           " kind=" + std::to_string(audio.mBargeInKind) + " prompt=" + std::to_string(prompt ? prompt->size() : 0) +
           " mode=" + std::to_string(mode);
  }

  static LocalHttpServer* server;
  Prepared<TextRecorder> controller_;
  size_t fallbackBytes_ = 0;
  // Hooks run on the player threads.
  std::function<void(int64_t waitedMs)> onWaited_;

 private:
  void NoteState(int count) {
    const std::chrono::microseconds pause = controller_.TestClock().Pauses()[static_cast<size_t>(count - 1)];
    std::function<void(int64_t)> hook;
    int64_t waited = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waitedMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(pause).count();
      waited = waitedMs_;
      const std::string state = State(*controller_.Audio(), controller_.BargeinMode());
      if (state != lastState_) timeline_.push_back(std::to_string(waitedMs_) + " " + state);
      lastState_ = state;
      hook = onWaited_;
    }
    if (hook) hook(waited);
  }

  std::mutex mutex_;
  std::vector<std::string> timeline_;
  std::string lastState_;
  int64_t waitedMs_ = 0;
};

LocalHttpServer* Bargein::server = nullptr;

using Timeline = std::vector<std::string>;

// Either side shows the administrator's title only where the barge-in is
// addressed to it; the other side shows the standard text. Either way the
// mode marks the side, then "just ended" for 12 s, then nothing.
TEST_F(Bargein, TheTextGoesToTheAddressedSideAndTheModeFollowsIt) {
  const struct {
    int audience;
    bool local;
    const char* shown;
    uint16_t mode;
  } cases[] = {
      {1, true, "Hello", 1}, {1, false, kOtherPartyText, 2}, {2, true, kOtherPartyText, 2},
      {2, false, "Hello", 1}, {3, true, "Hello", 1},         {3, false, "Hello", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.audience) + (c.local ? " local" : " from the peer"));
    Restart();
    const size_t before = controller_.ShownTexts().size();
    Barge(ControlText(1, c.audience, "5", "Hello"), c.local);
    const auto shown = controller_.ShownTexts();
    ASSERT_EQ(shown.size(), before + 1);
    const TextRecorder::Shown& text = shown.back();
    EXPECT_EQ(text.text, c.shown);
    EXPECT_EQ(text.timeoutMs, 5000);
    EXPECT_FALSE(text.question);
    EXPECT_EQ(text.mode, c.mode);
    EXPECT_EQ(text.job.message_code, 1);
    EXPECT_EQ(text.job.datatype, 2);
    EXPECT_EQ(text.job.session_ssrc, kCallSession);
    EXPECT_EQ(text.job.group_timestamp, 5000u);
    EXPECT_EQ(text.job.Seqnumber, controller_.Session()->datagramSequenceCounters[0]);
    EXPECT_EQ(text.job.Sender_ID, kPeerId);
    EXPECT_EQ(text.job.Receiver_ID, kOwnId);
    EXPECT_EQ(text.job.message_text, c.shown);
    EXPECT_EQ(Noted(), Timeline{"1000 idle kind=0 prompt=0 mode=4"});
    EXPECT_EQ(WaitedMs(), 12000);
    EXPECT_EQ(controller_.BargeinMode(), 0);
  }
  EXPECT_EQ(LogCount("OrvikCommon::showMessage [START] timeout=5000  msg=Hello . "), 4u);
  EXPECT_EQ(LogCount("  BEGIN ......BARGEIN_TEXT_TYPE display ...  "), 6u);
  EXPECT_EQ(LogCount("  FINISH .....BARGEIN_TEXT_TYPE  ...  "), 6u);
  EXPECT_TRUE(controller_.Log().find("Enter   OnReceiveBargeinControlMessage  admin|ctl|1|3|5|x|Hello|content| ") !=
              std::string::npos);
}

TEST_F(Bargein, DisplayTimesAreClampedAndOtherTypesShowNothing) {
  const struct {
    std::string text;
    bool shown;
    int timeoutMs;
    uint16_t mode;
  } cases[] = {
      {ControlText(1, 3, "4294968", "Long"), true, std::numeric_limits<int32_t>::max(), 1},
      {ControlText(1, 3, "99999999999", "Longer"), true, std::numeric_limits<int32_t>::max(), 1},
      {ControlText(5, 3, "5", "Other"), false, 0, 1},
      {ControlText(5, 1, "5", "Other"), false, 0, 2},
      {"0|1|1", true, 0, 2},  // three fields: no audience, no time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Restart();
    const size_t before = controller_.ShownTexts().size();
    Barge(c.text, false);
    const auto shown = controller_.ShownTexts();
    ASSERT_EQ(shown.size(), before + (c.shown ? 1 : 0));
    if (c.shown) {
      EXPECT_EQ(shown.back().timeoutMs, c.timeoutMs);
      EXPECT_EQ(shown.back().job.group_timestamp, static_cast<uint32_t>(c.timeoutMs));
      EXPECT_EQ(shown.back().mode, c.mode);
    }
    EXPECT_EQ(Noted(), Timeline{"1000 idle kind=0 prompt=0 mode=4"});
    EXPECT_EQ(controller_.BargeinMode(), 0);
  }
}

// A user of type 1 hears a served prompt for the barge-in's duration; with
// audience 2 the call itself is muted meanwhile. The engine lets go of the
// prompt 2 s after the end.
TEST_F(Bargein, AServedPromptPlaysForTheDurationAndIsReleasedAfterwards) {
  ScratchFolder folder;
  const std::string tone = SoxTone(folder, 0.5, 700);
  server->Serve("/prompt.wav", 200, tone);
  std::string atTheCap = tone.substr(0, kWavHeaderBytes) + std::string(kMaximumPromptBytes - kWavHeaderBytes, 'p');
  server->Serve("/large.wav", 200, atTheCap);
  const std::string bytes = std::to_string(SampleBytes(tone));
  const std::string largeBytes = std::to_string(kMaximumPromptBytes - kWavHeaderBytes);
  const struct {
    int audience;
    const char* path;
    Timeline timeline;
  } cases[] = {
      {1, "/prompt.wav",
       {"300 active kind=2 prompt=" + bytes + " mode=1", "5000 idle kind=2 prompt=" + bytes + " mode=1",
        "6000 idle kind=2 prompt=0 mode=4"}},
      {2, "/prompt.wav",
       {"300 active muted kind=2 prompt=" + bytes + " mode=2", "5000 idle kind=2 prompt=" + bytes + " mode=2",
        "6000 idle kind=2 prompt=0 mode=4"}},
      {1, "/large.wav",
       {"300 active kind=2 prompt=" + largeBytes + " mode=1", "5000 idle kind=2 prompt=" + largeBytes + " mode=1",
        "6000 idle kind=2 prompt=0 mode=4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.audience) + " " + c.path);
    Restart();
    Barge(ControlText(2, c.audience, "3", "Listen", server->Url(c.path)));
    EXPECT_EQ(Noted(), c.timeline);
    EXPECT_EQ(WaitedMs(), 17000);
    EXPECT_EQ(controller_.BargeinMode(), 0);
    EXPECT_EQ(controller_.Audio()->BargeInPrompt(), nullptr);
  }
  EXPECT_EQ(LogCount("Download audio barge in prompt successfully."), 3u);
  EXPECT_EQ(LogCount("  FINISH .....BARGEIN_MSG_TYPE_PRERECORD_AUDIO...  "), 3u);
  struct stat status {};
  ASSERT_EQ(stat(DownloadedPrompt().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadWholeFile(DownloadedPrompt()), atTheCap);
}

// Whatever keeps the prompt from arriving whole and as a WAV file, the
// fallback prompt plays for 15 s instead, and nothing of the download stays.
TEST_F(Bargein, APromptThatCannotBeFetchedFallsBack) {
  setenv("VISTREL_PROMPT_DOWNLOAD_TIME_LIMIT", "1", 1);
  ScratchFolder folder;
  ASSERT_TRUE(WriteStrToFile("w", folder.File("local.wav"), ReadWholeFile(controller_.BargeinPromptPath())));
  std::string overTheCap = "RIFF0000WAVE" + std::string(kMaximumPromptBytes + 1 - 12, 'p');
  server->Serve("/over.wav", 200, overTheCap);
  server->Serve("/page.wav", 200, "<html><body>Not a prompt</body></html>");
  server->Trickle("/slow.wav", "RIFF0000WAVE" + std::string(40, 'p'), std::chrono::milliseconds(100));
  const std::string fallback = std::to_string(fallbackBytes_);
  const std::string addresses[] = {
      "",  // none given
      server->Url("/missing.wav"),
      "file://" + folder.File("local.wav"),
      "ftp://" + server->Host() + "/prompt.wav",
      server->Url("/over.wav"),
      server->Url("/page.wav"),
      server->Url("/slow.wav"),
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    Restart();
    Barge(ControlText(2, 1, "3", "Listen", address));
    EXPECT_EQ(Noted(), (Timeline{"300 active kind=2 prompt=" + fallback + " mode=1",
                                    "17000 idle kind=2 prompt=" + fallback + " mode=1",
                                    "18000 idle kind=2 prompt=0 mode=4"}));
    EXPECT_FALSE(FileExists(DownloadedPrompt()));
    EXPECT_FALSE(FileExists(DownloadedPrompt() + ".part"));
  }
  EXPECT_EQ(LogCount("URL for Download audio barge in prompt is empty."), 1u);
  EXPECT_EQ(LogCount("Download audio barge in prompt failed."), 6u);
}

TEST_F(Bargein, AMissingOrEmptyFallbackLeavesTheEngineAlone) {
  const std::string warning = "[WARNING]: [" + controller_.BargeinPromptPath() + "] could NOT be found.";
  ASSERT_EQ(RemoveFile(controller_.BargeinPromptPath()), 0);
  Barge(ControlText(2, 1, "3", "Listen"));
  EXPECT_EQ(Noted(), Timeline{"1000 idle kind=0 prompt=0 mode=4"});
  EXPECT_EQ(LogCount(warning), 1u);

  Restart();
  ASSERT_TRUE(WriteStrToFile("w", controller_.BargeinPromptPath(), std::string(kWavHeaderBytes, 'h')));
  Barge(ControlText(2, 1, "3", "Listen"));
  EXPECT_EQ(Noted(), Timeline{"1000 idle kind=0 prompt=0 mode=4"});
  EXPECT_EQ(LogCount(warning), 2u);
}

// Users of type 2 addressed by a prompt barge-in hear silence for its
// duration instead; anyone else hears the call as before.
TEST_F(Bargein, OtherUserTypesHearSilenceOrNothingChanges) {
  ScratchFolder folder;
  server->Serve("/prompt.wav", 200, SoxTone(folder, 0.5, 700));
  const struct {
    uint32_t userType;
    int audience;
    Timeline timeline;
  } cases[] = {
      {2, 1,
       {"50 active muted kind=2 prompt=0 mode=2", "4000 idle kind=2 prompt=0 mode=2",
        "5000 idle kind=2 prompt=0 mode=4"}},
      {2, 2, {"1000 idle kind=0 prompt=0 mode=4"}},
      {3, 1, {"1000 idle kind=0 prompt=0 mode=4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.userType) + " " + std::to_string(c.audience));
    Prepared<TextRecorder>& controller = controller_;
    controller.Session()->userType = c.userType;
    controller.Audio()->mBargeInKind = 0;
    Restart();
    Barge(ControlText(2, c.audience, "2", "Listen", server->Url("/prompt.wav")), false);
    EXPECT_EQ(Noted(), c.timeline);
  }
  EXPECT_EQ(LogCount("Download audio barge in prompt"), 0u);
}

// A second prompt barge-in 1 s into the first supersedes it: the first lets
// go of the engine at its next check, the second plays its own prompt for its
// whole duration, and only then does the mode say that a barge-in ended.
TEST_F(Bargein, ANewerPromptSupersedesARunningOne) {
  ScratchFolder folder;
  const std::string first = SoxTone(folder, 0.5, 700);
  const std::string second = SoxTone(folder, 0.8, 1100);
  server->Serve("/first.wav", 200, first);
  server->Serve("/second.wav", 200, second);
  bool started = false;
  onWaited_ = [&](int64_t waitedMs) {
    if (started || waitedMs < 1000) return;
    started = true;
    Start(ControlText(2, 1, "3", "Second", server->Url("/second.wav")));
  };
  Barge(ControlText(2, 1, "5", "First", server->Url("/first.wav")));
  ASSERT_TRUE(started);

  // The second arrives after the first's check at 1200 ms; the first lets go
  // at once, without its release delay and its mode tail.
  const std::string firstPrompt = "prompt=" + std::to_string(SampleBytes(first));
  const std::string secondPrompt = "prompt=" + std::to_string(SampleBytes(second));
  EXPECT_EQ(Noted(), (Timeline{"300 active kind=2 " + firstPrompt + " mode=1",
                               "1500 active kind=2 " + secondPrompt + " mode=1",
                               "6200 idle kind=2 " + secondPrompt + " mode=1", "7200 idle kind=2 prompt=0 mode=4"}));
  EXPECT_EQ(controller_.BargeinMode(), 0);
  EXPECT_EQ(controller_.Audio()->BargeInPrompt(), nullptr);
  EXPECT_EQ(LogCount("  FINISH .....BARGEIN_MSG_TYPE_PRERECORD_AUDIO...  "), 2u);
}

// Each control text starts a thread: at most four run, and a text that finds
// them all busy is dropped with the start failure's line. Of those that ran,
// only the newest marks the end.
TEST_F(Bargein, PlayersAreBoundedAndOnlyTheNewestEndsTheMode) {
  controller_.HoldTexts(true);
  for (int i = 0; i < 5; ++i) Start(ControlText(1, 3, "5", "Text " + std::to_string(i)));
  EXPECT_EQ(controller_.RunningBargeinPlayers(), BargeinTurns::kMaximumPlayers);
  EXPECT_EQ(LogCount(kFailureLine), 1u);
  ASSERT_TRUE(Eventually([this] { return controller_.ShownTexts().size() == 4; }));
  controller_.HoldTexts(false);
  ASSERT_TRUE(Eventually([this] { return controller_.RunningBargeinPlayers() == 0; }));
  EXPECT_EQ(Noted(), Timeline{"1000 idle kind=0 prompt=0 mode=4"});
  EXPECT_EQ(WaitedMs(), 12000);
  EXPECT_EQ(controller_.BargeinMode(), 0);
}

}  // namespace
