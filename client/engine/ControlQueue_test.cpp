#include "client/engine/ControlQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

  EXPECT_TRUE(DispatchedCodes(queue, kStart + 14).empty());
  EXPECT_EQ(queue.Size(), 2u);
  DispatchedCodes(queue, kStart + 15);
  EXPECT_EQ(queue.Size(), 1u);
  DispatchedCodes(queue, kStart + 17);
  EXPECT_EQ(queue.Size(), 0u);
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

}  // namespace
