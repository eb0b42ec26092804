#pragma once
// Puts each sender's video units back into the order they were sent in
// before they are decoded: a picture decoded after its successor breaks the
// H.264 stream until the next key frame, and the network may swap two.
//
// A stream is one sender's session: a new session numbers its media anew.
// Within it the datagram Seqnumber gives the sending order, and every unit
// names the Seqnumber of the sender's next media message
// (successor_seqnumber), so a unit that follows the last one let go goes on
// at once. A unit that comes after a gap waits for the units missing before
// it, but never longer than one picture interval; then it goes on without
// them, and a missing unit that comes after all is late: dropped (its buffer
// freed) and counted.
//
// Only video units that name their successor wait. Every other entry goes on
// in its arrival place; a close entry first lets its sender's waiting units
// go, so that the pictures before it are shown before the screen closes, and
// ends the sender's streams: its next call, even under the same session id,
// starts anew. So does a stream whose numbers jump far back (its sender
// started again), and every stream when the call ends.
//
// Threads: the video receiver thread only. The buffer owns the data buffers
// of the units it holds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "common/base/JobUnitContext.h"

class VideoReorderBuffer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The audio packet period: the sender makes at most one picture per audio
  // packet, so a unit that waited this long no longer waits for a swap.
  static constexpr std::chrono::milliseconds kPictureInterval{60};
  // Units held at once over all streams; one more lets the longest-waiting
  // unit go as if its wait had run out.
  static constexpr size_t kHeldLimit = 16;
  // Streams remembered; one more forgets the stream heard from least
  // recently, after letting its units go.
  static constexpr size_t kStreamLimit = 64;
  // A unit this far behind the last one let go is no late picture (a swap
  // moves a unit by a few messages, each some tens of numbers) but the first
  // of a sender that started again.
  static constexpr uint32_t kRestartDistance = 10000;

  VideoReorderBuffer() = default;
  VideoReorderBuffer(const VideoReorderBuffer&) = delete;
  VideoReorderBuffer& operator=(const VideoReorderBuffer&) = delete;
  ~VideoReorderBuffer();

  // One pass over the entries taken from a media queue, in arrival order:
  // gives back the entries to process now, in processing order (first the
  // units whose wait ran out by `now`). Late units are freed and added to
  // `late`.
  std::list<job_unit_context> Pass(std::list<job_unit_context> arrivals, TimePoint now, uint32_t& late);
  // When the first wait runs out; nothing while no unit waits.
  std::optional<TimePoint> NextDeadline() const;
  // The call is over: every held unit is freed and every stream forgotten.
  void Forget();

 private:
  struct StreamKey {
    uint32_t sender;
    uint32_t session;
    bool operator<(const StreamKey& other) const {
      return sender != other.sender ? sender < other.sender : session < other.session;
    }
  };
  struct HeldUnit {
    job_unit_context unit;
    TimePoint deadline;
  };
  struct Stream {
    uint32_t lastReleased = 0;
    uint32_t expected = 0;  // the successor of the last unit let go
    uint64_t heardAt = 0;   // when last heard from, in units filed
    std::vector<HeldUnit> held;  // in sending order
  };
  struct HeldPosition {
    StreamKey key;
    size_t index;
  };

  void File(job_unit_context& unit, TimePoint now, std::list<job_unit_context>& ready, uint32_t& late);
  Stream& OpenStream(const StreamKey& key, std::list<job_unit_context>& ready);
  void ReleaseDue(TimePoint now, std::list<job_unit_context>& ready);
  void ReleaseLongestWaiting(std::list<job_unit_context>& ready);
  // Lets the sender's held units go and forgets its streams.
  void EndSender(uint32_t sender, std::list<job_unit_context>& ready);
  static bool HasRestarted(const Stream& stream, uint32_t sequence);
  // Lets the first `count` held units go, then those that follow them
  // without a gap.
  void ReleaseThrough(Stream& stream, size_t count, std::list<job_unit_context>& ready);
  void Release(Stream& stream, const job_unit_context& unit, std::list<job_unit_context>& ready);
  std::optional<HeldPosition> LongestWaiting() const;

  std::map<StreamKey, Stream> streams_;
  size_t heldCount_ = 0;
  uint64_t unitsFiled_ = 0;
};
