#include "client/engine/ControlQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/HeapInUse.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr time_t kStart = 1700000000;

// A control message as the agent hands it over, with a payload of its own.
job_unit_context Message(int code, uint8_t datatype, time_t created, const std::string& payload = "body") {
  job_unit_context job;
  job.message_code = static_cast<uint8_t>(code);
  job.datatype = datatype;
  job.created = created;
  job.length = static_cast<uint32_t>(payload.size());
  job.data_buffer = static_cast<uint8_t*>(std::malloc(payload.size() + 1));
  std::memcpy(job.data_buffer, payload.c_str(), payload.size() + 1);
  return job;
}

// How long the manager may sleep at the start of the second `now` before the
// queue's next ageing; -1 when nothing ages.
int64_t MsUntilAgeing(ControlQueue& queue, time_t now) {
  PassSchedule schedule;
  queue.NextDue(schedule, now);
  const std::optional<std::chrono::milliseconds> wait = schedule.Wait(0);
  return wait ? wait->count() - PassSchedule::kSecondLag.count() : -1;
}

std::vector<int> DispatchedCodes(ControlQueue& queue, time_t now) {
  std::vector<int> codes;
  queue.RunPass(now, [&codes](job_unit_context& job) { codes.push_back(job.message_code); });
  return codes;
}

TEST(IsControlMessage, CodesFrom100To200WithDatatypes2To4) {
  struct Case {
    int code;
    int datatype;
    bool control;
  };
  for (const Case& c : {Case{100, 2, true}, Case{200, 4, true}, Case{101, 3, true}, Case{99, 3, false},
                        Case{201, 3, false}, Case{131, 1, false}, Case{131, 5, false}, Case{217, 50, false}}) {
    job_unit_context job;
    job.message_code = static_cast<uint8_t>(c.code);
    job.datatype = static_cast<uint8_t>(c.datatype);
    EXPECT_EQ(IsControlMessage(job), c.control) << c.code << "/" << c.datatype;
  }
}

TEST(IsAllowedControlSource, LocalCodesOnlyFromInternalPostsPlayerReportsOnlyFromLoopback) {
  struct Case {
    int code;
    const char* address;
    uint16_t port;
    bool allowed;
  };
  for (const Case& c : {
           Case{101, "", 0, true},              // login data from the bridge
           Case{101, "10.1.2.3", 61115, false},  // the same code from a peer
           Case{119, "", 4000, false},           // a port alone is not internal
           Case{105, "127.0.0.1", 50000, false}, // nor is the loopback address
           Case{175, "", 0, true},
           Case{188, "10.1.2.3", 61115, false},
           Case{120, "10.1.2.3", 61115, true},   // outside the local ranges
           Case{131, "10.1.2.3", 61115, true},   // an invitation from a peer
           Case{173, "127.0.0.1", 50000, true},  // a local player's report
           Case{174, "10.1.2.3", 50000, false},
           Case{173, "", 0, false},
       }) {
    job_unit_context job;
    job.message_code = static_cast<uint8_t>(c.code);
    job.datatype = 2;
    job.Str = c.address;
    job.remote_port = c.port;
    EXPECT_EQ(IsAllowedControlSource(job), c.allowed) << c.code << " from '" << c.address << "':" << c.port;
  }
}

TEST(ControlQueue, RepeatRule) {
  struct Case {
    const char* what;
    int code;
    int secondsApart;
    std::string secondText;
    uint32_t secondSender;
    uint8_t secondDatatype;
    size_t queued;
  };
  const std::vector<Case> cases = {
      {"same code and sender 3 s apart", 101, 3, "", 7, 3, 1},
      {"same code and sender 5 s apart", 101, 5, "", 7, 3, 2},
      {"exactly 4 s apart", 101, 4, "", 7, 3, 2},
      {"at once", 101, 0, "", 7, 3, 1},
      {"another sender", 101, 1, "", 8, 3, 2},
      {"another message text", 101, 1, "other", 7, 3, 2},
      {"another datatype", 101, 1, "", 7, 4, 2},
      {"a polled code is never a repeat", 102, 1, "", 7, 3, 2},
      {"a report result is never a repeat", 178, 0, "", 7, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlQueue queue;
    job_unit_context first = Message(c.code, 3, kStart, "first body");
    first.Sender_ID = 7;
    job_unit_context second = Message(c.code, c.secondDatatype, kStart + c.secondsApart, "another body");
    second.Sender_ID = c.secondSender;
    second.message_text = c.secondText;
    EXPECT_EQ(queue.Add(first), ControlQueue::Intake::kQueued);
    EXPECT_EQ(queue.Add(second), c.queued == 2 ? ControlQueue::Intake::kQueued : ControlQueue::Intake::kRepeat);
    EXPECT_EQ(queue.Size(), c.queued);
  }
}

TEST(ControlQueue, ARefusedSourceIsDroppedWithoutEnteringTheQueue) {
  ControlQueue queue;
  job_unit_context fromPeer = Message(101, 3, kStart);
  fromPeer.Str = "10.1.2.3";
  fromPeer.remote_port = 61115;
  EXPECT_EQ(queue.Add(fromPeer), ControlQueue::Intake::kRefused);
  EXPECT_EQ(queue.Size(), 0u);
  // A refused message does not hide a later internal one as a repeat.
  EXPECT_EQ(queue.Add(Message(101, 3, kStart)), ControlQueue::Intake::kQueued);
}

TEST(ControlQueue, EachEntryIsDispatchedOnceAndAgesOutAtFifteenSeconds) {
  ControlQueue queue;
  queue.Add(Message(101, 3, kStart));
  EXPECT_EQ(DispatchedCodes(queue, kStart), std::vector<int>{101});
  EXPECT_TRUE(DispatchedCodes(queue, kStart + 1).empty());
  queue.Add(Message(104, 3, kStart + 2));
  EXPECT_EQ(DispatchedCodes(queue, kStart + 2), std::vector<int>{104});
  EXPECT_EQ(MsUntilAgeing(queue, kStart + 2), 13000) << "the pass that removes the first";

  EXPECT_TRUE(DispatchedCodes(queue, kStart + 14).empty());
  EXPECT_EQ(queue.Size(), 2u);
  DispatchedCodes(queue, kStart + 15);
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(MsUntilAgeing(queue, kStart + 15), 2000);
  DispatchedCodes(queue, kStart + 17);
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(MsUntilAgeing(queue, kStart + 17), -1) << "an empty queue names no deadline";
  // Once aged out, the same message is no longer a repeat.
  EXPECT_EQ(queue.Add(Message(101, 3, kStart + 17)), ControlQueue::Intake::kQueued);
}

TEST(ControlQueue, AnEntryThatAgedBeforeAnyPassIsRemovedUndispatched) {
  ControlQueue queue;
  queue.Add(Message(101, 3, kStart));
  queue.Add(Message(104, 3, kStart + 10));
  EXPECT_EQ(DispatchedCodes(queue, kStart + 15), std::vector<int>{104});
}

TEST(ControlQueue, IntakeGoesOnWhileAHandlerRuns) {
  ControlQueue queue;
  queue.Add(Message(104, 3, kStart));
  std::vector<int> codes;
  queue.RunPass(kStart, [&](job_unit_context& job) {
    codes.push_back(job.message_code);
    // A handler that posts (or another thread appending meanwhile) must not
    // deadlock; the new entry is dispatched in the same pass.
    if (job.message_code == 104) {
      EXPECT_EQ(queue.Add(Message(101, 3, kStart)), ControlQueue::Intake::kQueued);
    }
  });
  EXPECT_EQ(codes, (std::vector<int>{104, 101}));
}

// The audit's flood: 35,000-byte messages of code 143 from one host, each a
// control message that is never a repeat.
job_unit_context FloodMessage(uint32_t number, time_t created) {
  job_unit_context job = Message(143, 2, created, std::string(35000, 'x'));
  job.Seqnumber = number;
  job.Str = "10.9.0.2";
  job.remote_port = 61115;
  return job;
}

std::vector<uint32_t> DispatchedNumbers(ControlQueue& queue, time_t now) {
  std::vector<uint32_t> numbers;
  queue.RunPass(now, [&numbers](job_unit_context& job) { numbers.push_back(job.Seqnumber); });
  return numbers;
}

TEST(ControlQueue, AFloodFromTheNetworkKeepsOnlyItsNewestShareAndLeavesRoomForTheBridge) {
  ScratchFolder folder;
  ControlQueue queue;
  queue.LogDropsTo(folder.File("main.log"));
  constexpr uint32_t kFlood = 300;  // 10.5 MB, well past the network share
  const size_t heapBefore = HeapBytesInUse();
  for (uint32_t number = 1; number <= kFlood; ++number) queue.Add(FloodMessage(number, kStart));
  EXPECT_LE(HeapBytesInUse() - heapBefore, ControlQueue::kMaxNetworkBytes);
  const size_t kept = queue.Size();
  EXPECT_GE(kept, ControlQueue::kMaxNetworkBytes / (35000 + ControlQueue::kEntryOverheadBytes));

  job_unit_context bridgeRequest = Message(102, 3, kStart);
  bridgeRequest.Seqnumber = 1000;
  EXPECT_EQ(queue.Add(bridgeRequest), ControlQueue::Intake::kQueued);

  // The oldest went: what is left is the newest of the flood, in order, then
  // the bridge request.
  std::vector<uint32_t> expected;
  for (uint32_t number = kFlood - static_cast<uint32_t>(kept) + 1; number <= kFlood; ++number)
    expected.push_back(number);
  expected.push_back(1000);
  EXPECT_EQ(DispatchedNumbers(queue, kStart), expected);

  // One line for the whole burst.
  std::istringstream log(ReadWholeFile(folder.File("main.log")));
  std::string line;
  int reports = 0;
  while (std::getline(log, line)) reports += line.find("control queue full") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST(ControlQueue, InternalPostsTakeRoomFromNetworkEntriesThenFromDispatchedOnes) {
  ControlQueue queue;
  for (uint32_t number = 1; number <= ControlQueue::kMaxNetworkEntries; ++number) {
    job_unit_context fromPeer = FloodMessage(number, kStart);
    std::free(fromPeer.data_buffer);
    fromPeer.data_buffer = nullptr;
    fromPeer.length = 0;
    ASSERT_EQ(queue.Add(fromPeer), ControlQueue::Intake::kQueued);
  }
  // The network share is full: one more network entry replaces the oldest.
  EXPECT_EQ(queue.Add(FloodMessage(9999, kStart)), ControlQueue::Intake::kQueued);
  EXPECT_EQ(queue.Size(), ControlQueue::kMaxNetworkEntries);

  // Internal posts fill the whole queue, pushing every network entry out.
  for (size_t i = 0; i < ControlQueue::kMaxEntries; ++i)
    ASSERT_EQ(queue.Add(Message(102, 3, kStart)), ControlQueue::Intake::kQueued) << i;
  EXPECT_EQ(queue.Size(), ControlQueue::kMaxEntries);
  // Nothing is left to drop but internal posts not yet dispatched: refused.
  EXPECT_EQ(queue.Add(Message(102, 3, kStart)), ControlQueue::Intake::kFull);
  EXPECT_EQ(queue.Add(FloodMessage(10000, kStart)), ControlQueue::Intake::kFull);

  // Once dispatched, the oldest of them make room for new internal posts.
  const std::vector<int> dispatched = DispatchedCodes(queue, kStart);
  EXPECT_EQ(dispatched.size(), ControlQueue::kMaxEntries);
  EXPECT_TRUE(std::all_of(dispatched.begin(), dispatched.end(), [](int code) { return code == 102; }));
  EXPECT_EQ(queue.Add(Message(104, 3, kStart)), ControlQueue::Intake::kQueued);
  EXPECT_EQ(DispatchedCodes(queue, kStart), std::vector<int>{104});
}

TEST(ControlQueue, AnEntryBeingDispatchedIsNeverDropped) {
  ControlQueue queue;
  queue.Add(FloodMessage(1, kStart));
  std::vector<uint32_t> seen;
  queue.RunPass(kStart, [&](job_unit_context& job) {
    seen.push_back(job.Seqnumber);
    if (job.Seqnumber != 1) return;
    // A flood arriving while the handler runs drops older entries, not this one.
    for (uint32_t number = 2; number <= 200; ++number) queue.Add(FloodMessage(number, kStart));
    EXPECT_EQ(job.data_buffer[0], 'x');
  });
  EXPECT_EQ(seen.front(), 1u);
  EXPECT_EQ(seen.back(), 200u);
  EXPECT_LT(queue.Size(), 200u);  // older entries did go
}

}  // namespace
