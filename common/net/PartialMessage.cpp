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

// The smallest of `values` in each window of `width` of them, by the
// window's start.
std::vector<uint64_t> SmallestInEachWindow(const std::vector<uint64_t>& values, size_t width) {
  std::vector<uint64_t> smallest;
  std::vector<size_t> candidates;  // positions from `first` on, whose values ascend
  size_t first = 0;
  for (size_t at = 0; at < values.size(); ++at) {
    while (candidates.size() > first && values[candidates.back()] >= values[at]) candidates.pop_back();
    candidates.push_back(at);
    if (candidates[first] + width <= at) ++first;
    if (at + 1 >= width) smallest.push_back(values[candidates[first]]);
  }
  return smallest;
}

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
  copies.PushNewest(Copy{std::move(pack), filings_++});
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

// The Seqnumber that comes before in sending order, when it is held. Only 1
// follows a counter's wrap (and a counter that started at 0 or at the top);
// 0 and 4,294,967,295 are never a counter's next value.
PartialMessage::Slots::const_iterator PartialMessage::Preceding(Slots::const_iterator at) const {
  const uint32_t sequence = at->first;
  if (sequence == 0 || sequence == 0xFFFFFFFFu) return slots_.end();
  if (sequence == 1) {
    for (uint32_t before : {0xFFFFFFFEu, 0u, 0xFFFFFFFFu}) {
      const auto found = slots_.find(before);
      if (found != slots_.end()) return found;
    }
    return slots_.end();
  }
  if (at == slots_.begin()) return slots_.end();
  const auto candidate = std::prev(at);
  return candidate->first == sequence - 1 ? candidate : slots_.end();
}

// The held Seqnumbers that follow one another through the one filed last:
// at most a message's worth on either side; `lastAt` is its place.
PartialMessage::Run PartialMessage::RunThroughLast(size_t& lastAt) const {
  const auto last = slots_.find(lastSeqnumber_);
  Run run;
  for (auto at = Preceding(last); at != slots_.end() && run.size() + 1 < fragmentCount_; at = Preceding(at))
    run.push_back(&at->second);
  std::reverse(run.begin(), run.end());
  lastAt = run.size();
  run.push_back(&last->second);
  for (auto at = Following(last); at != slots_.end() && run.size() - lastAt < fragmentCount_; at = Following(at))
    run.push_back(&at->second);
  return run;
}

// Each window of fragment-count Seqnumbers of the run through the last
// arrival is a message: the freshest window (whose oldest newest copy came
// last) first, each with the newest copy of every Seqnumber, and after the
// freshest one the choices that take one shadowed copy instead.
std::vector<PartialMessage::Choice> PartialMessage::ChoicesOfLast() const {
  std::vector<Choice> choices;
  if (slots_.size() < fragmentCount_) return choices;
  size_t lastAt = 0;
  const Run run = RunThroughLast(lastAt);
  const size_t width = fragmentCount_;
  if (run.size() < width) return choices;
  const auto newestOf = [&](size_t start) {
    Choice choice;
    for (size_t at = start; at < start + width; ++at) choice.push_back(run[at]->front().pack.get());
    return choice;
  };
  std::vector<uint64_t> newest;
  for (const Copies* copies : run) newest.push_back(copies->front().arrival);
  const std::vector<size_t> starts = FreshestWindows(newest, lastAt);
  for (size_t start : starts) {
    if (choices.size() >= kMaxJoinsPerDatagram) break;
    choices.push_back(newestOf(start));
    if (start == starts.front()) AddShadowedChoices(run, newest, start, lastAt, choices);
  }
  return choices;
}

// The starts of the windows through the last arrival, freshest first, as
// many as may be joined. They start from lastAt + 1 - width (or 0) to lastAt
// (or the last start there is).
std::vector<size_t> PartialMessage::FreshestWindows(const std::vector<uint64_t>& newest, size_t lastAt) const {
  const size_t width = fragmentCount_;
  const std::vector<uint64_t> oldest = SmallestInEachWindow(newest, width);
  std::vector<size_t> starts;
  for (size_t start = lastAt + 1 >= width ? lastAt + 1 - width : 0; start <= std::min(lastAt, newest.size() - width);
       ++start) {
    starts.push_back(start);
  }
  const auto tried = starts.begin() + static_cast<std::ptrdiff_t>(std::min(starts.size(), kMaxJoinsPerDatagram));
  std::partial_sort(starts.begin(), tried, starts.end(),
                    [&](size_t a, size_t b) { return std::tie(oldest[b], a) < std::tie(oldest[a], b); });
  starts.erase(tried, starts.end());
  return starts;
}

// The choices that take, at one Seqnumber of the window from `start`, a
// shadowed copy that came after the oldest newest copy of the window's other
// Seqnumbers, the latest first; `choices` ends with the window's newest.
void PartialMessage::AddShadowedChoices(const Run& run, const std::vector<uint64_t>& newest, size_t start,
                                        size_t lastAt, std::vector<Choice>& choices) const {
  const size_t width = fragmentCount_;
  if (width < 2) return;
  const auto begin = newest.begin() + static_cast<std::ptrdiff_t>(start);
  const auto oldestAt = std::min_element(begin, begin + static_cast<std::ptrdiff_t>(width));
  uint64_t secondOldest = UINT64_MAX;
  for (auto at = begin; at != begin + static_cast<std::ptrdiff_t>(width); ++at) {
    if (at != oldestAt) secondOldest = std::min(secondOldest, *at);
  }
  std::vector<std::tuple<uint64_t, size_t, size_t>> shadowed;  // arrival, place, copy
  for (size_t at = start; at < start + width; ++at) {
    if (at == lastAt) continue;
    const uint64_t othersOldest = newest[at] == *oldestAt ? secondOldest : *oldestAt;
    for (size_t copy = 1; copy < run[at]->size(); ++copy) {
      if ((*run[at])[copy].arrival > othersOldest) shadowed.emplace_back((*run[at])[copy].arrival, at, copy);
    }
  }
  std::sort(shadowed.rbegin(), shadowed.rend());
  const Choice base = choices.back();
  for (const auto& [arrival, at, copy] : shadowed) {
    if (choices.size() >= kMaxJoinsPerDatagram) break;
    Choice choice = base;
    choice[at - start] = (*run[at])[copy].pack.get();
    choices.push_back(std::move(choice));
  }
}

std::vector<PartialMessage::Joined> PartialMessage::JoinsOfLast() const {
  std::vector<Joined> joins;
  if (IsOneRun()) {
    JoinOneRun(joins);
    return joins;
  }
  for (const Choice& choice : ChoicesOfLast()) joins.push_back(Join(choice));
  return joins;
}

// What a sender's message alone leaves, without the search: the Seqnumbers
// held, when they follow one another, joined from the first in sending order.
void PartialMessage::JoinOneRun(std::vector<Joined>& joins) const {
  auto first = slots_.find(lastSeqnumber_);
  for (auto before = Preceding(first); before != slots_.end(); before = Preceding(before)) first = before;
  Joined joined;
  joined.first = first->second.front().pack->header;
  size_t held = 0;
  for (auto at = first; at != slots_.end(); at = Following(at), ++held) {
    joined.length += at->second.front().pack->header.length;
  }
  if (held != fragmentCount_) return;
  joined.data.reset(static_cast<uint8_t*>(std::malloc(std::max<size_t>(joined.length, 1))));
  size_t offset = 0;
  for (auto at = first; joined.data && at != slots_.end(); at = Following(at)) {
    const NetDataPack& pack = *at->second.front().pack;
    if (pack.header.length > 0) std::memcpy(joined.data.get() + offset, pack.payload.get(), pack.header.length);
    offset += pack.header.length;
  }
  joins.push_back(std::move(joined));
}
