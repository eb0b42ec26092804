#include "common/net/PartialMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

PartialMessage::Joined Join(const std::vector<const NetDataPack*>& fragments) {
  PartialMessage::Joined joined;
  joined.first = fragments.front()->header;
  for (const NetDataPack* pack : fragments) joined.length += pack->header.length;
  joined.data.reset(static_cast<uint8_t*>(std::malloc(std::max<size_t>(joined.length, 1))));
  if (!joined.data) return joined;
  size_t offset = 0;
  for (const NetDataPack* pack : fragments) {
    if (pack->header.length > 0) std::memcpy(joined.data.get() + offset, pack->payload.get(), pack->header.length);
    offset += pack->header.length;
  }
  return joined;
}

}  // namespace

PartialMessage::Arrival PartialMessage::Classify(const DatagramHeader& header, const uint8_t* chunk) const {
  const auto slot = slots_.find(header.Seqnumber);
  if (slot == slots_.end()) return Arrival::kNewSeqnumber;
  for (size_t at = 0; at < slot->second.size(); ++at) {
    const NetDataPack& held = *slot->second[at].pack;
    if (held.header.length == header.length &&
        (header.length == 0 || std::memcmp(held.payload.get(), chunk, header.length) == 0)) {
      return Arrival::kDuplicate;
    }
  }
  return Arrival::kOtherCopy;
}

void PartialMessage::Copies::PushNewest(Copy copy) {
  size_ = std::min(size_ + 1, kMaxCopiesPerSeqnumber);
  for (size_t at = size_ - 1; at > 0; --at) copies_[at] = std::move(copies_[at - 1]);
  copies_[0] = std::move(copy);
}

void PartialMessage::Add(std::unique_ptr<NetDataPack> pack, int64_t now) {
  const uint32_t sequence = pack->header.Seqnumber;
  const auto [slot, isNew] = slots_.try_emplace(sequence);
  Copies& copies = slot->second;
  if (copies.full()) {
    bytes_ -= NetDataPack::HeldSize(copies[copies.size() - 1].pack->header.length);
    --copies_;
  }
  bytes_ += NetDataPack::HeldSize(pack->header.length) + (isNew ? kSeqnumberBytes : 0);
  copies.PushNewest(Copy{std::move(pack), ++filings_});
  line_.Set(sequence, copies.front().arrival, copies.size() > 1 ? copies[1].arrival : 0);
  ++copies_;
  lastSeqnumber_ = sequence;
  lastArrival_ = now;
}

// The Seqnumber that follows in sending order, when it is held.
PartialMessage::Slots::const_iterator PartialMessage::Following(Slots::const_iterator at) const {
  const uint32_t next = NextCounterValue(at->first);
  const auto candidate = next == 1 ? slots_.find(1) : std::next(at);
  return candidate != slots_.end() && candidate->first == next ? candidate : slots_.end();
}

// The Seqnumber before in sending order, when it is held.
PartialMessage::Slots::const_iterator PartialMessage::Preceding(Slots::const_iterator at) const {
  for (const uint32_t candidate : {at->first - 1u, 0xFFFFFFFEu}) {
    const auto slot = slots_.find(candidate);
    if (slot != slots_.end() && slot != at && NextCounterValue(candidate) == at->first) return slot;
  }
  return slots_.end();
}

std::optional<PartialMessage::Tail> PartialMessage::TailOfLast() const {
  const auto isFull = [](Slots::const_iterator slot) {
    return slot->second.front().pack->header.length == kFragmentPayloadSize;
  };
  auto last = slots_.find(lastSeqnumber_);
  if (last == slots_.end()) return std::nullopt;
  if (isFull(last)) last = Following(last);
  if (last == slots_.end() || isFull(last)) return std::nullopt;
  Choice fragments{last->second.front().pack.get()};
  const auto before = Preceding(last);
  if (before != slots_.end() && isFull(before)) fragments.insert(fragments.begin(), before->second.front().pack.get());
  // All of the message is joined, not its end.
  if (fragments.size() >= fragmentCount_) return std::nullopt;
  return Tail{Join(fragments), (fragmentCount_ - fragments.size()) * kFragmentPayloadSize};
}

// The newest copy of each Seqnumber of the window from `first`, all held.
PartialMessage::Choice PartialMessage::NewestFrom(uint32_t first) const {
  Choice choice;
  choice.reserve(fragmentCount_);
  for (auto at = slots_.find(first); choice.size() < fragmentCount_; at = Following(at)) {
    choice.push_back(at->second.front().pack.get());
  }
  return choice;
}

// Each window of fragment-count held Seqnumbers through the last arrival is
// a message: the freshest window first, each with the newest copy of every
// Seqnumber, and after the freshest one the choices that take one shadowed
// copy instead.
std::vector<PartialMessage::Choice> PartialMessage::ChoicesOfLast() const {
  std::vector<Choice> choices;
  if (slots_.size() < fragmentCount_) return choices;
  const std::vector<uint32_t> windows = FreshestWindows();
  for (size_t at = 0; at < windows.size() && choices.size() < kMaxJoinsPerDatagram; ++at) {
    choices.push_back(NewestFrom(windows[at]));
    if (at == 0) AddShadowedChoices(windows[at], choices);
  }
  return choices;
}

// The windows through the last arrival, freshest first (of two as fresh, the
// one that starts earlier), as many as may be joined. A window that takes
// `before` Seqnumbers before the last arrival is as fresh as the older of its
// part before it and its part after it; as `before` grows, the part before
// only gets older and the part after only younger, so freshness rises to one
// peak and falls behind it. The peak is found by halving, and the windows are
// taken outwards from it, so that the work does not grow with the run.
std::vector<uint32_t> PartialMessage::FreshestWindows() const {
  const uint32_t reach = fragmentCount_ - 1u;
  const SeqnumberLine::Stretch held = line_.HeldThrough(lastSeqnumber_, reach);
  std::vector<uint32_t> windows;
  if (held.before + held.after < reach) return windows;
  const auto firstOf = [&](uint32_t before) { return SeqnumberLine::Advance(held.first, held.before - before); };
  const auto partBefore = [&](uint32_t before) {
    return before == 0 ? UINT64_MAX : line_.Oldest(firstOf(before), before).arrival;
  };
  const auto partAfter = [&](uint32_t before) {
    return before == reach ? UINT64_MAX : line_.Oldest(NextCounterValue(lastSeqnumber_), reach - before).arrival;
  };
  // From `peak` on, the part before is the older one.
  const int64_t fewest = reach - held.after;
  const int64_t most = held.before;
  int64_t peak = fewest;
  for (int64_t past = most + 1; peak < past;) {
    const int64_t middle = peak + (past - peak) / 2;
    const auto before = static_cast<uint32_t>(middle);
    if (partBefore(before) < partAfter(before)) {
      past = middle;
    } else {
      peak = middle + 1;
    }
  }
  // Windows from `peak` on grow older with more before; of the ones as fresh
  // as the next of them, the one that starts earliest comes first.
  const auto lastAsFresh = [&](int64_t from, uint64_t freshness) {
    int64_t low = from;
    for (int64_t high = most; low < high;) {
      const int64_t middle = low + (high - low + 1) / 2;
      if (partBefore(static_cast<uint32_t>(middle)) == freshness) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  };
  int64_t fewer = peak - 1;
  int64_t more = peak;
  while (windows.size() < kMaxJoinsPerDatagram && (fewer >= fewest || more <= most)) {
    const uint64_t fewerFreshness = fewer >= fewest ? partAfter(static_cast<uint32_t>(fewer)) : 0;
    const uint64_t moreFreshness = more <= most ? partBefore(static_cast<uint32_t>(more)) : 0;
    if (more <= most && moreFreshness > fewerFreshness) {
      const int64_t end = lastAsFresh(more, moreFreshness);
      for (int64_t before = end; before >= more && windows.size() < kMaxJoinsPerDatagram; --before) {
        windows.push_back(firstOf(static_cast<uint32_t>(before)));
      }
      more = end + 1;
    } else {
      windows.push_back(firstOf(static_cast<uint32_t>(fewer)));
      --fewer;
    }
  }
  return windows;
}

// The choices that take, at one Seqnumber of the window from `first`, a
// shadowed copy that came after the oldest newest copy of the window's other
// Seqnumbers, the latest first; `choices` ends with the window's newest.
// Only the Seqnumbers with the latest shadowed copies can give the few
// choices that may still be joined.
void PartialMessage::AddShadowedChoices(uint32_t first, std::vector<Choice>& choices) const {
  const uint32_t lastAt = SeqnumberLine::Steps(first, lastSeqnumber_);
  const SeqnumberLine::Extreme oldest = line_.Oldest(first, fragmentCount_);
  const uint32_t oldestAt = SeqnumberLine::Steps(first, oldest.seqnumber);
  std::vector<std::tuple<uint64_t, uint32_t, size_t>> shadowed;  // arrival, step, copy
  const auto takeCopies = [&](uint32_t step, uint64_t after) {
    const Copies& copies = slots_.at(SeqnumberLine::Advance(first, step));
    for (size_t copy = 1; copy < copies.size(); ++copy) {
      if (copies[copy].arrival > after) shadowed.emplace_back(copies[copy].arrival, step, copy);
    }
  };
  if (oldestAt != lastAt) takeCopies(oldestAt, OldestExcept(first, {oldestAt}).arrival);
  std::vector<uint32_t> skipped{lastAt, oldestAt};
  for (size_t round = 1; round < kMaxJoinsPerDatagram; ++round) {
    const SeqnumberLine::Extreme latest = LatestShadowedExcept(first, skipped);
    if (latest.arrival <= oldest.arrival) break;
    const uint32_t step = SeqnumberLine::Steps(first, latest.seqnumber);
    takeCopies(step, oldest.arrival);
    skipped.push_back(step);
  }
  std::sort(shadowed.rbegin(), shadowed.rend());
  const Choice base = choices.back();
  for (const auto& [arrival, step, copy] : shadowed) {
    if (choices.size() >= kMaxJoinsPerDatagram) break;
    Choice choice = base;
    choice[step] = slots_.at(SeqnumberLine::Advance(first, step))[copy].pack.get();
    choices.push_back(std::move(choice));
  }
}

SeqnumberLine::Extreme PartialMessage::OldestExcept(uint32_t first, std::vector<uint32_t> skipped) const {
  return BestExcept(
      first, std::move(skipped), [&](uint32_t from, uint32_t count) { return line_.Oldest(from, count); },
      [](uint64_t a, uint64_t b) { return a < b; }, SeqnumberLine::Extreme{UINT64_MAX, 0});
}

SeqnumberLine::Extreme PartialMessage::LatestShadowedExcept(uint32_t first, std::vector<uint32_t> skipped) const {
  return BestExcept(
      first, std::move(skipped), [&](uint32_t from, uint32_t count) { return line_.LatestShadowed(from, count); },
      [](uint64_t a, uint64_t b) { return a > b; }, SeqnumberLine::Extreme{0, 0});
}

// The window cut at the skipped steps: each stretch between them asked.
template <typename Query, typename Better>
SeqnumberLine::Extreme PartialMessage::BestExcept(uint32_t first, std::vector<uint32_t> skipped, Query query,
                                                  Better better, SeqnumberLine::Extreme none) const {
  std::sort(skipped.begin(), skipped.end());
  skipped.push_back(fragmentCount_);
  SeqnumberLine::Extreme best = none;
  uint32_t from = 0;
  for (uint32_t until : skipped) {
    if (until > from) {
      const SeqnumberLine::Extreme found = query(SeqnumberLine::Advance(first, from), until - from);
      if (better(found.arrival, best.arrival)) best = found;
    }
    from = std::max(from, until + 1);
  }
  return best;
}

std::vector<PartialMessage::Joined> PartialMessage::JoinsOfLast() const {
  std::vector<Joined> joins;
  if (IsOneRun()) {
    // What a sender's message alone leaves, without the search: joined when
    // its Seqnumbers follow one another.
    const SeqnumberLine::Stretch held = line_.HeldThrough(lastSeqnumber_, fragmentCount_ - 1u);
    if (held.before + held.after + 1u == fragmentCount_) joins.push_back(Join(NewestFrom(held.first)));
    return joins;
  }
  for (const Choice& choice : ChoicesOfLast()) joins.push_back(Join(choice));
  return joins;
}
