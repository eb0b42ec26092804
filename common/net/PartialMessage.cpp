#include "common/net/PartialMessage.h"

#include <algorithm>
#include <cstddef>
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
  for (const Copy& copy : slot->second) {
    const NetDataPack& held = *copy.pack;
    if (held.header.length == header.length &&
        (header.length == 0 || std::memcmp(held.payload.get(), chunk, header.length) == 0)) {
      return Arrival::kDuplicate;
    }
  }
  return Arrival::kOtherCopy;
}

void PartialMessage::Add(std::unique_ptr<NetDataPack> pack, int64_t now) {
  const uint32_t sequence = pack->header.Seqnumber;
  const auto [slot, isNew] = slots_.try_emplace(sequence);
  Copies& copies = slot->second;
  bytes_ += NetDataPack::HeldSize(pack->header.length) + (isNew ? kSeqnumberBytes : 0);
  copies.insert(copies.begin(), Copy{std::move(pack), filings_++});
  ++copies_;
  if (copies.size() > kMaxCopiesPerSeqnumber) {
    bytes_ -= NetDataPack::HeldSize(copies.back().pack->header.length);
    copies.pop_back();
    --copies_;
  }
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
std::vector<const PartialMessage::Copies*> PartialMessage::RunThroughLast(size_t& lastAt) const {
  const auto last = slots_.find(lastSeqnumber_);
  std::vector<const Copies*> run;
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
// arrival is a message; the freshest window (whose oldest newest copy came
// last) first, each with the newest copy of every Seqnumber, and after the
// freshest one the choices that take one shadowed copy instead, one that came
// after the oldest of the window's other fragments, the latest first.
std::vector<PartialMessage::Choice> PartialMessage::ChoicesOfLast() const {
  std::vector<Choice> choices;
  if (slots_.size() < fragmentCount_) return choices;
  size_t lastAt = 0;
  const std::vector<const Copies*> run = RunThroughLast(lastAt);
  const size_t width = fragmentCount_;
  if (run.size() < width) return choices;
  const auto newestOf = [&](size_t start) {
    Choice choice;
    for (size_t at = start; at < start + width; ++at) choice.push_back(run[at]->front().pack.get());
    return choice;
  };
  // What a sender's message alone leaves: one choice.
  if (IsOneRun()) {
    choices.push_back(newestOf(0));
    return choices;
  }

  // Windows that hold the last arrival start from lastAt + 1 - width (or 0)
  // to lastAt (or the last start there is).
  std::vector<uint64_t> newest;
  for (const Copies* copies : run) newest.push_back(copies->front().arrival);
  const std::vector<uint64_t> oldest = SmallestInEachWindow(newest, width);
  const size_t firstStart = lastAt + 1 >= width ? lastAt + 1 - width : 0;
  const size_t lastStart = std::min(lastAt, run.size() - width);
  std::vector<size_t> starts;
  for (size_t start = firstStart; start <= lastStart; ++start) starts.push_back(start);
  const auto tried = starts.begin() + static_cast<std::ptrdiff_t>(std::min(starts.size(), kMaxJoinsPerDatagram));
  std::partial_sort(starts.begin(), tried, starts.end(),
                    [&](size_t a, size_t b) { return std::tie(oldest[b], a) < std::tie(oldest[a], b); });
  starts.erase(tried, starts.end());

  for (size_t start : starts) {
    if (choices.size() >= kMaxJoinsPerDatagram) break;
    choices.push_back(newestOf(start));
    if (start != starts.front() || width < 2) continue;
    // The freshest window's shadowed copies that came among its fragments:
    // after the oldest newest copy of the window's other Seqnumbers.
    const auto oldestAt = std::min_element(newest.begin() + start, newest.begin() + start + width);
    uint64_t secondOldest = UINT64_MAX;
    for (auto at = newest.begin() + start; at != newest.begin() + start + width; ++at) {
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
    for (const auto& [arrival, at, copy] : shadowed) {
      if (choices.size() >= kMaxJoinsPerDatagram) break;
      Choice choice = choices.front();
      choice[at - start] = (*run[at])[copy].pack.get();
      choices.push_back(std::move(choice));
    }
  }
  return choices;
}

std::vector<PartialMessage::Joined> PartialMessage::JoinsOfLast() const {
  std::vector<Joined> joins;
  for (const Choice& choice : ChoicesOfLast()) joins.push_back(Join(choice));
  return joins;
}
