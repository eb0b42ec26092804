#include "agent/IncomingMessageList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/LocalOnlyCodes.h"
#include "common/base/HeldRecordBytes.h"
#include "testsupport/HeapInUse.h"
#include "testsupport/TestSupport.h"

namespace {

job_unit_context Message(size_t length, const std::string& address, uint16_t port) {
  job_unit_context job;
  job.message_code = 143;
  job.datatype = 2;
  job.length = static_cast<uint32_t>(length);
  job.data_buffer = static_cast<uint8_t*>(std::calloc(length > 0 ? length : 1, 1));
  job.Str = address;
  job.remote_port = port;
  return job;
}

// What one message from a stranger is counted at in its room.
size_t StrangerCost(const job_unit_context& message) {
  return HeldRecordBytes(message) + IncomingMessageList::StrangerEntryBytes(message);
}

size_t StrangerCost(size_t length) {
  const job_unit_context message = Message(length, "198.18.0.1", 1024);
  std::free(message.data_buffer);
  return StrangerCost(message);
}

size_t LinesWith(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

void FreeAll(std::list<job_unit_context>& records) {
  for (job_unit_context& record : records) std::free(record.data_buffer);
}

// The audit's flood (35,000-byte datagrams, here from 50 hosts) while the
// manager thread takes nothing: the list keeps its network bound, internal
// posts still get in, and the room comes back with the next take.
TEST(IncomingMessageList, NetworkMessagesWaitingForTheManagerStayWithinTheirBound) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  const size_t heapBefore = HeapBytesInUse();
  size_t accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += list.Push(Message(35000, "10.9.0." + std::to_string(i % 50), 61115));
  EXPECT_EQ(accepted, IncomingMessageList::kMaxNetworkBytes / StrangerCost(35000));
  EXPECT_LE(HeapBytesInUse() - heapBefore, IncomingMessageList::kMaxNetworkBytes);
  EXPECT_TRUE(list.Push(Message(100, "", 0)));  // a bridge request

  std::list<job_unit_context> taken = list.Take();
  EXPECT_EQ(taken.size(), IncomingMessageList::kStrangersPerTake + 1);
  EXPECT_TRUE(IsInternalPost(taken.front()));  // taken ahead of strangers'
  FreeAll(taken);
  // What one take leaves waits for the next, which its owner is told to make,
  // and its room is back.
  EXPECT_TRUE(list.NetworkMessagesWaiting());
  EXPECT_TRUE(list.Push(Message(35000, "10.9.0.99", 61115)));
  taken = list.Take();
  EXPECT_EQ(taken.size(), accepted - IncomingMessageList::kStrangersPerTake + 1);
  EXPECT_FALSE(list.NetworkMessagesWaiting());
  FreeAll(taken);

  const std::string log = ReadWholeFile(folder.File("main.log"));
  EXPECT_EQ(log.find("incoming message list full"), log.rfind("incoming message list full"));
  EXPECT_NE(log.find("incoming message list full"), std::string::npos);
}

// Strangers from any number of addresses fill their own room only: a known
// sender still gets in during their flood, and its message is taken ahead of
// theirs.
TEST(IncomingMessageList, KnownSendersHaveARoomOfTheirOwnAndComeFirst) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  list.SetKnownSources({"10.77.0.1"});
  size_t accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += list.Push(Message(35000, "198.18.0." + std::to_string(i % 250), 1024));
  ASSERT_EQ(accepted, IncomingMessageList::kMaxNetworkBytes / StrangerCost(35000));
  EXPECT_TRUE(list.Push(Message(700, "10.77.0.1", 40001)));
  EXPECT_FALSE(list.Push(Message(35000, "198.18.1.1", 1024)));

  std::list<job_unit_context> taken = list.Take();
  ASSERT_EQ(taken.size(), IncomingMessageList::kStrangersPerTake + 1);
  EXPECT_EQ(taken.front().Str, "10.77.0.1");
  FreeAll(taken);
  taken = list.Take();
  EXPECT_EQ(taken.size(), accepted - IncomingMessageList::kStrangersPerTake);
  FreeAll(taken);
  EXPECT_TRUE(list.Push(Message(35000, "198.18.1.1", 1024)));
  taken = list.Take();
  FreeAll(taken);
}

// A flood that claims the service's address fills the known room; the
// page's request that comes after it is taken first, and each take holds a
// slice of the flood, so that no pass stalls on all of it.
TEST(IncomingMessageList, AFloodClaimingAKnownSenderIsTakenASliceAPassBehindThePage) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  list.SetKnownSources({"10.77.0.1"});
  size_t flood = 0;
  for (int i = 0; i < 20000; ++i) flood += list.Push(Message(0, "10.77.0.1", 40001));
  EXPECT_EQ(flood, IncomingMessageList::kMaxNetworkRecords);
  job_unit_context loginCheck = Message(5, "", 0);
  loginCheck.message_code = 102;
  loginCheck.datatype = 3;
  ASSERT_TRUE(list.Push(loginCheck));

  std::list<job_unit_context> taken = list.Take();
  ASSERT_EQ(taken.size(), IncomingMessageList::kKnownPerTake + 1);
  EXPECT_EQ(taken.front().message_code, 102);
  FreeAll(taken);
  EXPECT_TRUE(list.NetworkMessagesWaiting());
  EXPECT_TRUE(list.Push(Message(700, "10.77.0.1", 40001))) << "a take makes room for the sender's next message";

  size_t passes = 1;
  for (taken = list.Take(); !taken.empty(); taken = list.Take()) {
    EXPECT_LE(taken.size(), IncomingMessageList::kKnownPerTake);
    FreeAll(taken);
    ++passes;
  }
  // The flood and the sender's next message, a slice a take.
  EXPECT_EQ(passes, (flood + 1 + IncomingMessageList::kKnownPerTake - 1) / IncomingMessageList::kKnownPerTake);
  EXPECT_FALSE(list.NetworkMessagesWaiting());
}

// The manager thread is woken by the hook: when it runs, the record is there
// to take; a record the list refused wakes nobody.
TEST(IncomingMessageList, TheArrivalHookRunsOnceForEveryRecordStored) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  int calls = 0;
  size_t takenByFirstCall = 0;
  list.SetArrivalHook([&] {
    if (++calls > 1) return;
    std::list<job_unit_context> taken = list.Take();
    takenByFirstCall = taken.size();
    FreeAll(taken);
  });
  size_t accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += list.Push(Message(35000, "10.9.0.2", 61115));
  ASSERT_LT(accepted, 1000u);
  EXPECT_EQ(takenByFirstCall, 1u);
  EXPECT_EQ(calls, static_cast<int>(accepted));
  list.SignalArrival();
  EXPECT_EQ(calls, static_cast<int>(accepted) + 1);
  std::list<job_unit_context> taken = list.Take();
  FreeAll(taken);
}

// A host that floods from its own address fills its part of the strangers'
// room only: the first contact of a peer that is not bound yet still gets
// in, and the flooding host gets its part back as the manager takes.
TEST(IncomingMessageList, OneStrangerHoldsOnlyItsPartOfTheRoom) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  size_t accepted = 0;
  for (int i = 0; i < 100000; ++i) accepted += list.Push(Message(500, "10.77.0.9", 1024 + i % 1000));
  EXPECT_EQ(accepted, IncomingMessageList::kMaxBytesPerStranger / StrangerCost(500));
  EXPECT_TRUE(list.Push(Message(1305, "10.77.0.2", 52814))) << "a peer's first contact";

  std::list<job_unit_context> taken = list.Take();
  EXPECT_EQ(taken.size(), IncomingMessageList::kStrangersPerTake);
  FreeAll(taken);
  size_t again = 0;
  for (int i = 0; i < 1000; ++i) again += list.Push(Message(500, "10.77.0.9", 1024));
  EXPECT_EQ(again, IncomingMessageList::kStrangersPerTake);
  while (!(taken = list.Take()).empty()) FreeAll(taken);
}

// Header-only datagrams cost nothing to send and nothing in payload bytes:
// while the manager thread takes nothing, a flood of them from a spoofed range
// and from a known sender's address fills each room to its count of records,
// at the memory their counted cost says, with one log line per room.
TEST(IncomingMessageList, HeaderOnlyDatagramsWhileTheManagerIsHeldStayWithinTheirBound) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  list.SetKnownSources({"10.77.0.1"});
  const size_t heapBefore = HeapBytesInUse();
  size_t strangers = 0;
  size_t known = 0;
  for (int i = 0; i < 200000; ++i) {
    strangers += list.Push(Message(0, "198.18." + std::to_string(i % 250) + "." + std::to_string(i / 250 % 250 + 1),
                                   static_cast<uint16_t>(1024 + i % 30000)));
    if (i % 2 == 0) known += list.Push(Message(0, "10.77.0.1", 40001));
  }
  const size_t held = HeapBytesInUse() - heapBefore;
  EXPECT_EQ(strangers, IncomingMessageList::kMaxNetworkRecords);
  EXPECT_EQ(known, IncomingMessageList::kMaxNetworkRecords);
  EXPECT_LE(held, 2 * IncomingMessageList::kMaxNetworkRecords * StrangerCost(0));
  std::printf("figure: %zu header-only records held in %zu bytes of heap (each counted at %zu)\n", strangers + known,
              held, StrangerCost(0));
  EXPECT_TRUE(list.Push(Message(100, "", 0))) << "a worker's result";

  const std::string log = ReadWholeFile(folder.File("main.log"));
  EXPECT_EQ(LinesWith(log, "dropping new messages from the network"), 1u) << log;
  EXPECT_EQ(LinesWith(log, "dropping new messages from known senders"), 1u) << log;
  std::list<job_unit_context> taken;
  size_t takenCount = 0;
  while (!(taken = list.Take()).empty()) {
    takenCount += taken.size();
    FreeAll(taken);
  }
  EXPECT_EQ(takenCount, strangers + known + 1);
  EXPECT_TRUE(list.Push(Message(0, "198.18.1.1", 1024))) << "the room is back once taken";
  taken = list.Take();
  FreeAll(taken);
}

// A local flooder of the bridge fills the bridge's room only: a worker's
// result and the network's messages still get in.
TEST(IncomingMessageList, BridgeRequestsHaveARoomOfTheirOwn) {
  ScratchFolder folder;
  const LogPathHolder logPath(folder.File("main.log"));
  IncomingMessageList list(logPath);
  auto bridgeRequest = [](size_t length) {
    job_unit_context request = Message(length, "", 0);
    request.message_code = 113;
    request.datatype = 3;
    return request;
  };
  size_t small = 0;
  for (int i = 0; i < 2000; ++i) small += list.Push(bridgeRequest(64));
  EXPECT_EQ(small, IncomingMessageList::kMaxBridgeRequests);
  EXPECT_TRUE(list.Push(Message(100, "", 0))) << "a worker's result";
  EXPECT_TRUE(list.Push(Message(700, "10.77.0.2", 52814))) << "a datagram";
  std::list<job_unit_context> taken = list.Take();
  EXPECT_EQ(taken.size(), small + 2);
  FreeAll(taken);

  const job_unit_context large = bridgeRequest(100000);
  const size_t cost = HeldRecordBytes(large);
  size_t accepted = list.Push(large);
  for (int i = 1; i < 1000; ++i) accepted += list.Push(bridgeRequest(100000));
  EXPECT_EQ(accepted, IncomingMessageList::kMaxBridgeBytes / cost);
  taken = list.Take();
  FreeAll(taken);
  EXPECT_NE(ReadWholeFile(folder.File("main.log")).find("dropping new bridge requests"), std::string::npos);
}

}  // namespace
