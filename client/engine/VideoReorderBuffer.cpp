#include "client/engine/VideoReorderBuffer.h"

#include <algorithm>
#include <cstdlib>

#include "client/engine/MediaQueue.h"

namespace {

// Sequence numbers wrap: `a` comes after `b` when it lies less than half the
// number space ahead of it.
bool IsAfter(uint32_t a, uint32_t b) { return a != b && a - b < (uint32_t{1} << 31); }

bool NamesItsSuccessor(const job_unit_context& entry) { return IsVideoUnit(entry) && entry.successor_seqnumber != 0; }

}  // namespace

VideoReorderBuffer::~VideoReorderBuffer() { Forget(); }

std::list<job_unit_context> VideoReorderBuffer::Pass(std::list<job_unit_context> arrivals, TimePoint now,
                                                     uint32_t& late) {
  std::list<job_unit_context> ready;
  ReleaseDue(now, ready);
  while (!arrivals.empty()) {
    job_unit_context& entry = arrivals.front();
    if (!entry.abort && NamesItsSuccessor(entry)) {
      File(entry, now, ready, late);
      arrivals.pop_front();
      continue;
    }
    if (entry.abort) EndSender(entry.Sender_ID, ready);
    ready.splice(ready.end(), arrivals, arrivals.begin());
  }
  return ready;
}

std::optional<VideoReorderBuffer::TimePoint> VideoReorderBuffer::NextDeadline() const {
  const std::optional<HeldPosition> longest = LongestWaiting();
  if (!longest) return std::nullopt;
  return streams_.at(longest->key).held[longest->index].deadline;
}

void VideoReorderBuffer::File(job_unit_context& unit, TimePoint now, std::list<job_unit_context>& ready,
                              uint32_t& late) {
  const StreamKey key{unit.Sender_ID, unit.session_ssrc};
  const auto found = streams_.find(key);
  if (found == streams_.end()) {
    // Nothing came before it that it could wait for.
    Release(OpenStream(key, ready), unit, ready);
    return;
  }
  Stream& stream = found->second;
  if (HasRestarted(stream, unit.Seqnumber)) {
    // The sender started anew (a new process, a new call under the same
    // session id): its numbers begin again far behind.
    ReleaseThrough(stream, stream.held.size(), ready);
    streams_.erase(found);
    Release(OpenStream(key, ready), unit, ready);
    return;
  }
  stream.heardAt = ++unitsFiled_;
  const auto place = std::find_if(stream.held.begin(), stream.held.end(), [&](const HeldUnit& held) {
    return !IsAfter(unit.Seqnumber, held.unit.Seqnumber);
  });
  const bool repeated = place != stream.held.end() && place->unit.Seqnumber == unit.Seqnumber;
  if (repeated || !IsAfter(unit.Seqnumber, stream.lastReleased)) {
    std::free(unit.data_buffer);
    ++late;
    return;
  }
  stream.held.insert(place, HeldUnit{unit, now + kPictureInterval});
  ++heldCount_;
  ReleaseThrough(stream, 0, ready);
  if (heldCount_ > kHeldLimit) ReleaseLongestWaiting(ready);
}

VideoReorderBuffer::Stream& VideoReorderBuffer::OpenStream(const StreamKey& key,
                                                           std::list<job_unit_context>& ready) {
  if (streams_.size() >= kStreamLimit) {
    const auto quietest = std::min_element(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
      return a.second.heardAt < b.second.heardAt;
    });
    ReleaseThrough(quietest->second, quietest->second.held.size(), ready);
    streams_.erase(quietest);
  }
  Stream& stream = streams_[key];
  stream.heardAt = ++unitsFiled_;
  return stream;
}

void VideoReorderBuffer::ReleaseDue(TimePoint now, std::list<job_unit_context>& ready) {
  for (auto& [key, stream] : streams_) {
    // A unit whose wait ran out goes, and with it every unit sent before it.
    size_t due = 0;
    for (size_t i = 0; i < stream.held.size(); ++i) {
      if (stream.held[i].deadline <= now) due = i + 1;
    }
    if (due > 0) ReleaseThrough(stream, due, ready);
  }
}

void VideoReorderBuffer::ReleaseLongestWaiting(std::list<job_unit_context>& ready) {
  const std::optional<HeldPosition> longest = LongestWaiting();
  if (longest) ReleaseThrough(streams_.at(longest->key), longest->index + 1, ready);
}

void VideoReorderBuffer::EndSender(uint32_t sender, std::list<job_unit_context>& ready) {
  auto stream = streams_.lower_bound(StreamKey{sender, 0});
  while (stream != streams_.end() && stream->first.sender == sender) {
    ReleaseThrough(stream->second, stream->second.held.size(), ready);
    stream = streams_.erase(stream);
  }
}

void VideoReorderBuffer::Forget() {
  for (auto& [key, stream] : streams_) {
    for (HeldUnit& held : stream.held) std::free(held.unit.data_buffer);
  }
  streams_.clear();
  heldCount_ = 0;
}

bool VideoReorderBuffer::HasRestarted(const Stream& stream, uint32_t sequence) {
  return !IsAfter(sequence, stream.lastReleased) && stream.lastReleased - sequence > kRestartDistance;
}

void VideoReorderBuffer::ReleaseThrough(Stream& stream, size_t count, std::list<job_unit_context>& ready) {
  for (size_t released = 0;
       !stream.held.empty() && (released < count || stream.held.front().unit.Seqnumber == stream.expected);
       ++released) {
    Release(stream, stream.held.front().unit, ready);
    stream.held.erase(stream.held.begin());
    --heldCount_;
  }
}

void VideoReorderBuffer::Release(Stream& stream, const job_unit_context& unit, std::list<job_unit_context>& ready) {
  stream.lastReleased = unit.Seqnumber;
  stream.expected = unit.successor_seqnumber;
  ready.push_back(unit);
}

std::optional<VideoReorderBuffer::HeldPosition> VideoReorderBuffer::LongestWaiting() const {
  std::optional<HeldPosition> longest;
  TimePoint earliest = TimePoint::max();
  for (const auto& [key, stream] : streams_) {
    for (size_t i = 0; i < stream.held.size(); ++i) {
      if (stream.held[i].deadline >= earliest) continue;
      earliest = stream.held[i].deadline;
      longest = HeldPosition{key, i};
    }
  }
  return longest;
}
