#include "client/engine/VideoReorderBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agent/bundles/MediaBundles.h"

namespace {

using std::chrono::milliseconds;

constexpr uint32_t kSender = 7;
constexpr uint32_t kSession = 4242;
// Numbers as a sender gives them: a unit of one datagram bundled with one
// 60 ms audio packet.
constexpr uint32_t kFirstSequence = 5000;
constexpr uint32_t kSequenceStep = 61;

uint32_t SequenceOf(int index) { return kFirstSequence + static_cast<uint32_t>(index) * kSequenceStep; }

job_unit_context Entry(uint32_t sender, uint32_t tag) {
  job_unit_context entry;
  entry.message_code = kMediaPacketCode;
  entry.Sender_ID = sender;
  entry.session_ssrc = kSession;
  entry.Seqnumber = tag;
  entry.length = 1;
  entry.data_buffer = static_cast<uint8_t*>(std::malloc(1));
  return entry;
}

job_unit_context Unit(uint32_t sequence, uint32_t successor, uint32_t sender = kSender, uint32_t session = kSession) {
  job_unit_context unit = Entry(sender, sequence);
  unit.datatype = kOtherFrameDatatype;
  unit.session_ssrc = session;
  unit.successor_seqnumber = successor;
  return unit;
}

// The index-th unit of the test sender's stream.
job_unit_context Sent(int index) { return Unit(SequenceOf(index), SequenceOf(index + 1)); }

job_unit_context Close(uint32_t sender, uint32_t tag) {
  job_unit_context close = Entry(sender, tag);
  close.abort = true;
  close.message_code = 139;
  return close;
}

job_unit_context PeerInfo(uint32_t tag) {
  job_unit_context info = Entry(kSender, tag);
  info.datatype = 2;
  info.message_text = "57|x";
  return info;
}

// A receiver thread's passes at a time that the test moves.
class Passes {
 public:
  // The Seqnumbers of what the pass let go, in order; their buffers freed.
  std::vector<uint32_t> Pass(std::list<job_unit_context> arrivals) {
    std::vector<uint32_t> released;
    for (job_unit_context& entry : buffer_.Pass(std::move(arrivals), now_, late_)) {
      released.push_back(entry.Seqnumber);
      std::free(entry.data_buffer);
    }
    return released;
  }
  void Wait(milliseconds duration) { now_ += duration; }
  std::optional<milliseconds> UntilDeadline() const {
    const auto deadline = buffer_.NextDeadline();
    if (!deadline) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(*deadline - now_);
  }
  uint32_t Late() const { return late_; }
  void Forget() { buffer_.Forget(); }

 private:
  VideoReorderBuffer buffer_;
  VideoReorderBuffer::TimePoint now_{std::chrono::hours(1)};
  uint32_t late_ = 0;
};

std::vector<uint32_t> Sequences(const std::vector<int>& indexes) {
  std::vector<uint32_t> sequences;
  for (const int index : indexes) sequences.push_back(SequenceOf(index));
  return sequences;
}

TEST(VideoReorderBuffer, UnitsComeOutInSendingOrderWaitingAtMostOnePictureInterval) {
  // One pass: the time since the previous one, the units that arrive (by
  // their place in the sending order) and those that the pass lets go.
  struct Step {
    int afterMs;
    std::vector<int> arrive;
    std::vector<int> released;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t late;
  };
  const Case cases[] = {
      {"in order, each at once", {{0, {0}, {0}}, {10, {1}, {1}}, {60, {2, 3}, {2, 3}}}, 0},
      {"a pair swapped in one pass", {{0, {0}, {0}}, {10, {2, 1}, {1, 2}}}, 0},
      {"a pair swapped across passes", {{0, {0}, {0}}, {10, {2}, {}}, {59, {1}, {1, 2}}}, 0},
      {"the wait runs out without the missing unit, which is late after",
       {{0, {0}, {0}}, {10, {2}, {}}, {59, {}, {}}, {1, {}, {2}}, {5, {1}, {}}, {5, {3}, {3}}},
       1},
      {"units after a gap wait together and go together",
       {{0, {0}, {0}}, {0, {2}, {}}, {30, {3}, {}}, {30, {}, {2, 3}}, {0, {4}, {4}}},
       0},
      {"the first unit to wait out its time takes the earlier ones with it",
       {{0, {0}, {0}}, {10, {3}, {}}, {30, {2}, {}}, {30, {}, {2, 3}}, {0, {1}, {}}},
       1},
      {"a unit that was let go already is not let go again", {{0, {0, 1}, {0, 1}}, {0, {1, 0}, {}}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Passes passes;
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE("pass " + std::to_string(s));
      const Step& step = c.steps[s];
      passes.Wait(milliseconds(step.afterMs));
      std::list<job_unit_context> arrivals;
      for (const int index : step.arrive) arrivals.push_back(Sent(index));
      EXPECT_EQ(passes.Pass(std::move(arrivals)), Sequences(step.released));
    }
    EXPECT_EQ(passes.Late(), c.late);
  }
}

TEST(VideoReorderBuffer, TheNextDeadlineIsTheFirstHeldUnitsOwn) {
  Passes passes;
  passes.Pass({Sent(0)});
  EXPECT_EQ(passes.UntilDeadline(), std::nullopt);
  passes.Pass({Sent(3)});
  passes.Wait(milliseconds(20));
  passes.Pass({Sent(2)});
  EXPECT_EQ(passes.UntilDeadline(), milliseconds(40));
  passes.Wait(milliseconds(40));
  EXPECT_EQ(passes.Pass({}), Sequences({2, 3}));
  EXPECT_EQ(passes.UntilDeadline(), std::nullopt);
}

TEST(VideoReorderBuffer, NumbersKeepTheirOrderAcrossTheWrap) {
  const uint32_t first = 0xFFFFFF80u;
  const uint32_t second = first + 0x80u + 5u;  // past the wrap
  const uint32_t third = second + 0x80u;
  Passes passes;
  EXPECT_EQ(passes.Pass({Unit(first - 0x80u, first)}), std::vector<uint32_t>{first - 0x80u});
  EXPECT_EQ(passes.Pass({Unit(third, third + 1), Unit(second, third), Unit(first, second)}),
            (std::vector<uint32_t>{first, second, third}));
  EXPECT_EQ(passes.Pass({Unit(first, second)}), std::vector<uint32_t>{});
  EXPECT_EQ(passes.Late(), 1u);
}

TEST(VideoReorderBuffer, EachSessionAndEachSenderIsAStreamOfItsOwn) {
  Passes passes;
  passes.Pass({Sent(0), Sent(2)});
  // A new call of the same sender numbers from low again: not late, and not
  // held behind the old session's gap.
  EXPECT_EQ(passes.Pass({Unit(10, 71, kSender, kSession + 1)}), std::vector<uint32_t>{10});
  EXPECT_EQ(passes.Pass({Unit(71, 132, kSender, kSession + 1)}), std::vector<uint32_t>{71});
  // Another sender in the same session, say a monitored call's other side.
  EXPECT_EQ(passes.Pass({Unit(20, 81, kSender + 1)}), std::vector<uint32_t>{20});
  EXPECT_EQ(passes.Late(), 0u);
  passes.Wait(VideoReorderBuffer::kPictureInterval);
  EXPECT_EQ(passes.Pass({}), Sequences({2}));
}

TEST(VideoReorderBuffer, OtherEntriesAreNeverHeldAndACloseLetsItsSendersUnitsGoFirst) {
  constexpr uint32_t kOtherSender = 9;
  constexpr uint32_t kTag = 1;  // the entry that is not a waiting unit
  struct Case {
    const char* what;
    job_unit_context entry;
    std::vector<uint32_t> released;
    bool stillHeld;
  };
  const Case cases[] = {
      {"a close of the sender", Close(kSender, kTag), {SequenceOf(0), SequenceOf(2), kTag}, false},
      {"a close of another sender", Close(kOtherSender, kTag), {SequenceOf(0), kTag}, true},
      {"a peer information entry", PeerInfo(kTag), {SequenceOf(0), kTag}, true},
      {"a unit that does not name its successor", Unit(kTag, 0), {SequenceOf(0), kTag}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Passes passes;
    EXPECT_EQ(passes.Pass({Sent(0), Sent(2), c.entry}), c.released);
    EXPECT_EQ(passes.UntilDeadline().has_value(), c.stillHeld);
  }
}

// A call back under the same session id, from a sender whose numbers began
// again: after the last call's close, after the end of the call, or without
// either, its units are no late pictures of the last call.
TEST(VideoReorderBuffer, ASenderThatStartsAgainIsANewStream) {
  enum class Between { kClose, kCallEnd, kNothing };
  for (const Between between : {Between::kClose, Between::kCallEnd, Between::kNothing}) {
    SCOPED_TRACE(static_cast<int>(between));
    Passes passes;
    std::list<job_unit_context> first;
    for (int i = 0; i < 3; ++i) first.push_back(Unit(900000 + 61 * i, 900000 + 61 * (i + 1)));
    ASSERT_EQ(passes.Pass(std::move(first)).size(), 3u);
    if (between == Between::kClose) {
      std::list<job_unit_context> close;
      close.push_back(Close(kSender, 1));
      passes.Pass(std::move(close));
    }
    if (between == Between::kCallEnd) passes.Forget();

    std::list<job_unit_context> again;
    again.push_back(Sent(0));
    again.push_back(Sent(1));
    EXPECT_EQ(passes.Pass(std::move(again)), (std::vector<uint32_t>{SequenceOf(0), SequenceOf(1)}));
    EXPECT_EQ(passes.Late(), 0u);
  }
}

TEST(VideoReorderBuffer, HeldUnitsAndRememberedStreamsAreBounded) {
  Passes passes;
  // A sender whose every number leaves a gap.
  constexpr int kFlood = 100;
  std::list<job_unit_context> flood = {Sent(0)};
  for (int i = 1; i <= kFlood; ++i) flood.push_back(Sent(2 * i));
  std::vector<int> released = {0};
  for (int i = 1; i <= kFlood - static_cast<int>(VideoReorderBuffer::kHeldLimit); ++i) released.push_back(2 * i);
  EXPECT_EQ(passes.Pass(std::move(flood)), Sequences(released));
  EXPECT_TRUE(passes.UntilDeadline().has_value());  // the last 16 wait; the buffer frees them

  // As many more sessions as are remembered: the flooding stream, heard
  // from least recently, is forgotten after letting its units go.
  std::list<job_unit_context> sessions;
  for (uint32_t s = 1; s <= VideoReorderBuffer::kStreamLimit; ++s) sessions.push_back(Unit(10, 71, kSender, s));
  EXPECT_EQ(passes.Pass(std::move(sessions)).size(),
            VideoReorderBuffer::kHeldLimit + VideoReorderBuffer::kStreamLimit);
  EXPECT_FALSE(passes.UntilDeadline().has_value());
  // A unit of the forgotten stream starts it anew instead of being late.
  EXPECT_EQ(passes.Pass({Sent(1)}), Sequences({1}));
  EXPECT_EQ(passes.Late(), 0u);
}

}  // namespace
