#include "client/engine/GuiJobList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

job_unit_context Command(int code, const std::string& text) {
  job_unit_context command;
  command.message_code = static_cast<uint8_t>(code);
  command.message_text = text;
  return command;
}

// Plays the main thread: takes jobs as they come and answers them in turn,
// the first job taken getting the first answer.
void AnswerJobs(GuiJobList& jobs, std::initializer_list<int> answers) {
  for (int answer : answers) {
    std::optional<GuiJob> job;
    while (!(job = jobs.TakeFirst())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(job->answer, nullptr);
    job->answer->Set(answer);
  }
}

TEST(GuiJobList, JobsAreTakenInTheOrderPosted) {
  GuiJobList jobs;
  jobs.PostWithoutAnswer(Command(6, ""));
  auto answer = jobs.Post(Command(12, "error"));
  EXPECT_EQ(answer->Get(), GuiAnswer::kNone);
  std::optional<GuiJob> first = jobs.TakeFirst();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->command.message_code, 6);
  EXPECT_EQ(first->answer, nullptr);
  std::optional<GuiJob> second = jobs.TakeFirst();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->command.message_text, "error");
  EXPECT_EQ(second->answer, answer);
  EXPECT_FALSE(jobs.TakeFirst());
}

TEST(GuiJobList, TwoWaitersEachGetTheAnswerToTheirOwnJob) {
  GuiJobList jobs;
  // An error box acknowledged with OK (1) must not answer Yes to the
  // incoming-call question that waits at the same time; the question gets No.
  auto errorBox = std::async(std::launch::async, [&] {
    return GuiJobList::WaitForAnswer(*jobs.Post(Command(12, "error")), 5000);
  });
  while (jobs.Size() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto question = std::async(std::launch::async, [&] {
    return GuiJobList::WaitForAnswer(*jobs.Post(Command(14, "call?")), 5000);
  });
  while (jobs.Size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  AnswerJobs(jobs, {GuiAnswer::kYes});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // both waiters wait meanwhile
  AnswerJobs(jobs, {GuiAnswer::kNo});
  EXPECT_EQ(errorBox.get(), GuiAnswer::kYes);
  EXPECT_EQ(question.get(), GuiAnswer::kNo);
}

TEST(GuiJobList, AnAnswerEndsALongWaitAtOnce) {
  GuiJobList jobs;
  std::shared_ptr<GuiAnswer> slot = jobs.Post(Command(14, "call?"));
  const auto start = std::chrono::steady_clock::now();
  auto answering = std::async(std::launch::async, [&jobs] { AnswerJobs(jobs, {GuiAnswer::kNo}); });
  EXPECT_EQ(GuiJobList::WaitForAnswer(*slot, 60000), GuiAnswer::kNo);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  answering.get();
}

TEST(GuiJobList, AWaiterGivesUpWithNoneAndALateAnswerReachesNobodyElse) {
  GuiJobList jobs;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GuiJobList::WaitForAnswer(*jobs.Post(Command(14, "first")), 200), GuiAnswer::kNone);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));

  auto second = jobs.Post(Command(14, "second"));
  AnswerJobs(jobs, {GuiAnswer::kYes});  // the first box, answered late
  EXPECT_EQ(second->Get(), GuiAnswer::kNone);
}

}  // namespace
