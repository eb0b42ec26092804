#include "common/base/LockedJobList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/base/JobUnitContext.h"

namespace {

job_unit_context WithBuffer(uint32_t sequence) {
  job_unit_context job;
  job.Seqnumber = sequence;
  job.data_buffer = static_cast<uint8_t*>(std::malloc(8));
  job.length = 8;
  return job;
}

TEST(LockedJobList, TakesEverythingInArrivalOrderAndLeavesTheListEmpty) {
  LockedJobList<job_unit_context> list;
  ASSERT_TRUE(list.Push(WithBuffer(1)));
  ASSERT_TRUE(list.Push(WithBuffer(2)));
  std::list<job_unit_context> taken = list.TakeAll();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken.front().Seqnumber, 1u);
  EXPECT_EQ(taken.back().Seqnumber, 2u);
  EXPECT_TRUE(list.TakeAll().empty());
  for (job_unit_context& job : taken) std::free(job.data_buffer);
}

// The leak checker fails this test if the list forgets the buffers nobody took.
TEST(LockedJobList, FreesTheBuffersOfRecordsNobodyTookAndLosesNoneUnderConcurrentPushes) {
  size_t taken = 0;
  {
    LockedJobList<job_unit_context> list;
    std::vector<std::thread> producers;
    for (int thread = 0; thread < 4; ++thread)
      producers.emplace_back([&list] {
        for (uint32_t i = 0; i < 500; ++i) list.Push(WithBuffer(i));
      });
    for (int round = 0; round < 50; ++round) {
      std::list<job_unit_context> batch = list.TakeAll();
      taken += batch.size();
      for (job_unit_context& job : batch) std::free(job.data_buffer);
    }
    for (std::thread& producer : producers) producer.join();
    std::list<job_unit_context> rest = list.TakeAll();
    taken += rest.size();
    for (job_unit_context& job : rest) std::free(job.data_buffer);
    ASSERT_TRUE(list.Push(WithBuffer(9)));  // left for the list to free
  }
  EXPECT_EQ(taken, 2000u);
}


bool IsPicture(const job_unit_context& job) { return job.datatype == 50; }

// A stalled consumer costs no more than the bound: the oldest picture goes,
// events stay in their places, and the leak checker sees every buffer freed.
TEST(LockedJobList, ABoundedKindPushesOutItsOldestAndKeepsEveryOtherRecord) {
  LockedJobList<job_unit_context> list({3, &IsPicture});
  for (uint32_t i = 1; i <= 10; ++i) {
    job_unit_context job = WithBuffer(i);
    job.datatype = (i == 2 || i == 7) ? 0 : 50;  // 2 and 7 are events
    ASSERT_TRUE(list.Push(job));
  }
  std::list<job_unit_context> taken = list.TakeAll();
  std::vector<uint32_t> order;
  for (job_unit_context& job : taken) {
    order.push_back(job.Seqnumber);
    std::free(job.data_buffer);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 7, 8, 9, 10}));
  EXPECT_EQ(list.Dropped(), 5u);
  // The bound counts what is held now, not what was ever pushed.
  for (uint32_t i = 11; i <= 13; ++i) {
    job_unit_context job = WithBuffer(i);
    job.datatype = 50;
    ASSERT_TRUE(list.Push(job));
  }
  EXPECT_EQ(list.Dropped(), 5u);
}

}  // namespace
