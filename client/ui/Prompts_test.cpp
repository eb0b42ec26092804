#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "client/ui/wxVistrel.h"
#include "testsupport/client/engine/TestController.h"

namespace {

using Controller = Prepared<OrvikCommon>;

// Plays the main thread once: takes the next window command when it comes
// and leaves `answer` in its slot. Returns the command.
job_unit_context AnswerNextCommand(OrvikCommon& controller, int answer) {
  std::optional<GuiJob> job;
  EXPECT_TRUE(Eventually([&] { return (job = controller.GuiJobs().TakeFirst()).has_value(); }));
  if (!job) return {};
  if (job->answer) job->answer->Set(answer);
  return job->command;
}

TEST(ShowMessage, PostsABoxOrAQuestionAndReportsTheAnswer) {
  struct Case {
    bool question;
    int answer;
    int code;
    bool result;
  };
  for (const Case& c : {Case{false, GuiAnswer::kYes, kGuiWarningBox, true},
                        Case{true, GuiAnswer::kYes, kGuiQuestion, true},
                        Case{true, GuiAnswer::kNo, kGuiQuestion, false}}) {
    Controller controller;
    auto shown = std::async(std::launch::async,
                            [&] { return controller.showMessage("Call from Bob?", 4000, 0, c.question, nullptr); });
    const job_unit_context command = AnswerNextCommand(controller, c.answer);
    EXPECT_EQ(shown.get(), c.result);
    EXPECT_EQ(command.message_code, c.code);
    EXPECT_EQ(command.message_text, "Call from Bob?");
    EXPECT_EQ(command.length, 4000u);
    const std::string log = controller.Log();
    EXPECT_NE(log.find("OrvikCommon::showMessage [START] timeout=4000  msg=Call from Bob? . "), std::string::npos);
    EXPECT_EQ(log.find("[END]") != std::string::npos, !c.result);
  }
}

TEST(ShowMessage, NoAnswerWithinTheTimeoutIsFalse) {
  Controller controller;
  EXPECT_FALSE(controller.showMessage("anyone?", 120, 0, true, nullptr));
  EXPECT_EQ(controller.GuiJobs().Size(), 1u);  // the box still comes, later
}

TEST(ShowErrorMessage, WaitsForTheErrorBoxWithAThirtySecondCountdown) {
  Controller controller;
  auto shown = std::async(std::launch::async, [&] { controller.ShowErrorMessage("broken"); });
  const job_unit_context command = AnswerNextCommand(controller, GuiAnswer::kYes);
  EXPECT_EQ(shown.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(command.message_code, kGuiErrorBox);
  EXPECT_EQ(command.message_text, "broken");
  EXPECT_EQ(command.length, 30000u);
}

// Records the texts that the UI message thread shows.
class ShownTexts : public OrvikCommon {
 public:
  std::mutex mutex;
  std::vector<std::string> texts;
  std::vector<int> timeouts;

  bool showMessage(const std::string& text, int timeoutMs, uint8_t /*flag*/, bool question,
                   const job_unit_context* job) override {
    EXPECT_FALSE(question);
    EXPECT_EQ(job, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    texts.push_back(text);
    timeouts.push_back(timeoutMs);
    return true;
  }
};

TEST(UIMessageTask, ShowsKindsBelowThreeThenClearsTheOnHoldFlag) {
  struct Case {
    int kind;
    std::string text;
    bool shown;
  };
  for (const Case& c : {Case{0, "hello", true}, Case{2, "server error", true}, Case{3, "not for the user", false},
                        Case{1, "", false}}) {
    SCOPED_TRACE(c.kind);
    Prepared<ShownTexts> controller;
    controller.SetOnHoldMessage(true);
    OrvikCommon::StartUIMessageTask(&controller, c.kind, c.text);
    ASSERT_TRUE(Eventually([&] { return !controller.OnHoldMessage(); }));
    std::lock_guard<std::mutex> lock(controller.mutex);
    EXPECT_EQ(controller.texts, c.shown ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    if (c.shown) {
      EXPECT_EQ(controller.timeouts, std::vector<int>{20000});
    }
  }
}

// Counts the rings instead of playing them.
class RingCounter : public OrvikCommon {
 public:
  std::atomic<int> rings{0};
  std::string lastPath;
  bool PlayRingSound(const std::string& path) override {
    lastPath = path;
    ++rings;
    return true;
  }
};

TEST(RingPlayer, RingsTenTimesThreeSecondsApartAtMost) {
  Prepared<RingCounter> controller;
  controller.SetRinging(true);
  ASSERT_TRUE(controller.StartRingPlayerTask());
  ASSERT_TRUE(Eventually([&] { return !controller.IsRinging(); }));
  EXPECT_EQ(controller.rings, 10);
  EXPECT_EQ(controller.lastPath, controller.RingFilePath());
  EXPECT_EQ(controller.TestClock().Pauses(), std::vector<std::chrono::microseconds>(10, std::chrono::seconds(3)));
}

TEST(RingPlayer, StopsAsSoonAsTheRingingFlagIsCleared) {
  Prepared<RingCounter> controller;
  controller.TestClock().OnPause([&controller](int pauses) {
    if (pauses == 3) controller.SetRinging(false);  // the call was answered
  });
  controller.SetRinging(true);
  ASSERT_TRUE(controller.StartRingPlayerTask());
  ASSERT_TRUE(Eventually([&] { return controller.TestClock().Pauses().size() >= 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread leaves its loop
  EXPECT_EQ(controller.rings, 3);
  EXPECT_EQ(controller.TestClock().Pauses().size(), 3u);
}

// The front end with the remote-picture map of the embedded mode open.
class EmbeddedFrontEnd : public wxVistrel {
 protected:
  bool IsRemoteVideoMapOpen() const override { return true; }
};

TEST(FrontEndShowMessage, EmbeddedModeSendsTheTextToTheRemotePicturesAndWaitsItsTime) {
  Prepared<EmbeddedFrontEnd> controller;
  job_unit_context job;
  job.Sender_ID = 42;
  job.session_ssrc = 9;
  EXPECT_TRUE(controller.showMessage("barge-in", 1500, 0, false, &job));
  std::list<ImageUnit> entries = controller.RemoteFrames().TakeAll();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().Sender_ID, 42u);
  EXPECT_EQ(entries.front().session_ssrc, 9u);
  EXPECT_EQ(entries.front().group_timestamp, 1500u);
  EXPECT_EQ(entries.front().message_text, "barge-in");
  EXPECT_EQ(entries.front().data_buffer, nullptr);
  EXPECT_EQ(controller.TestClock().Pauses(), std::vector<std::chrono::microseconds>{std::chrono::milliseconds(1500)});
  EXPECT_EQ(controller.GuiJobs().Size(), 0u);

  // Without a job (a text for the user, not for a remote screen) it is a box.
  EXPECT_FALSE(controller.showMessage("for the user", 60, 0, false, nullptr));
  EXPECT_EQ(controller.GuiJobs().Size(), 1u);
}

TEST(FrontEndRingSound, QueuesThePlaySoundCommand) {
  Prepared<wxVistrel> controller;
  EXPECT_TRUE(controller.PlayRingSound("/x/ring.wav"));
  std::optional<GuiJob> job = controller.GuiJobs().TakeFirst();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->command.message_code, kGuiPlaySound);
  EXPECT_EQ(job->command.message_text, "/x/ring.wav");
  EXPECT_EQ(job->command.length, 1000u);
  EXPECT_EQ(job->command.datatype, 1);
}

}  // namespace
