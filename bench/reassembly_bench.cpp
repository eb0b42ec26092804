// What one datagram costs the reassembler while a flood of never-completing
// fragments is held: partial messages of one byte each, eight per source
// (address and port). Time stands still, so nothing held expires during a run.
//
// PeerDatagram.../N/F: N partial messages from four addresses are held; each
// iteration files one full fragment of a genuine peer's message of F
// fragments (1 or 2), and every Fth one completes and delivers it.
// FloodFragment...: one address keeps sending first fragments from ever new
// ports, so that it holds as much as its bound lets it, and each new one has
// to make room.
// PeerDatagramAmongForgedCopies: each genuine message of 4 full fragments
// comes after a forger's copy of each of its Seqnumbers but the first (which
// the genuine fragments then contest); per datagram, forged ones included.
// CopyIntoAForgersLongestRun/C/L: the most work one datagram can cause: a
// forger has filled its source's bound with C competing L-byte copies of each
// Seqnumber of one message number, as many consecutive Seqnumbers as fit,
// under a count of half that (or the largest count taken), and each further
// copy of the middle one completes windows through it. With 1-byte copies the
// run is longest, with full ones the joins are largest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "common/net/DatagramHeader.h"
#include "common/net/DatagramReassembly.h"
#include "common/net/NetDataPack.h"
#include "common/net/PartialMessage.h"
#include "common/net/PartialMessageTable.h"
#include "common/net/SeqnumberLine.h"

namespace {

constexpr int64_t kNow = 1000;

DatagramHeader Header(uint32_t sender, uint32_t group, uint32_t sequence, uint16_t fragments, size_t length) {
  DatagramHeader header;
  header.group_timestamp = group;
  header.Seqnumber = sequence;
  header.length = static_cast<uint16_t>(length);
  header.fragment_count = fragments;
  header.session_ssrc = 1;
  header.Sender_ID = sender;
  header.message_code = 102;
  header.datatype = 2;
  return header;
}

// The `index`th first fragment of the flood, from one of `addresses`
// addresses; delivers nothing.
void FileFloodFragment(DatagramReassembler& reassembler, uint32_t index, uint32_t addresses) {
  constexpr uint32_t kMessagesPerSource = 8;
  const std::string address = "10.66.0." + std::to_string(1 + index % addresses);
  const auto port = static_cast<uint16_t>(1024 + index / (addresses * kMessagesPerSource) % 60000);
  uint8_t bytes[kDatagramHeaderSize + 1] = {};
  WriteDatagramHeader(Header(666, index + 1, index + 1, 2, 1), bytes);
  std::list<job_unit_context> none;
  reassembler.OnDatagram(bytes, sizeof bytes, address, port, kNow, none);
}

void PeerDatagramWhilePartialMessagesAreHeld(benchmark::State& state) {
  DatagramReassembler reassembler("");
  for (uint32_t i = 0; i < static_cast<uint32_t>(state.range(0)); ++i) FileFloodFragment(reassembler, i, 4);
  std::list<job_unit_context> delivered;
  std::vector<uint8_t> bytes(kDatagramHeaderSize + kFragmentPayloadSize, 0x5A);
  const auto fragments = static_cast<uint16_t>(state.range(1));
  uint32_t sequence = 1;
  int64_t messages = 0;
  for (auto _ : state) {
    const uint32_t group = (sequence + fragments - 1) / fragments;
    WriteDatagramHeader(Header(7, group, sequence, fragments, kFragmentPayloadSize), bytes.data());
    reassembler.OnDatagram(bytes.data(), bytes.size(), "10.0.0.7", 40000, kNow, delivered);
    for (job_unit_context& message : delivered) std::free(message.data_buffer);
    messages += static_cast<int64_t>(delivered.size());
    delivered.clear();
    sequence = NextCounterValue(sequence);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["delivered"] = static_cast<double>(messages);
}
BENCHMARK(PeerDatagramWhilePartialMessagesAreHeld)->ArgsProduct({{0, 1000, 10000}, {1, 2}});

void FloodFragmentWhileItsAddressIsFull(benchmark::State& state) {
  DatagramReassembler reassembler("");
  // A thousand more than the address's bound holds.
  const auto filling =
      static_cast<uint32_t>(DatagramReassembler::kMaxHeldBytesPerAddress / NetDataPack::HeldSize(1) + 1000);
  uint32_t index = 0;
  while (index < filling) FileFloodFragment(reassembler, index++, 1);
  state.counters["held bytes"] = static_cast<double>(reassembler.Held().Bytes());
  for (auto _ : state) FileFloodFragment(reassembler, index++, 1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloodFragmentWhileItsAddressIsFull);

void FreeAll(std::list<job_unit_context>& delivered) {
  for (job_unit_context& message : delivered) std::free(message.data_buffer);
  delivered.clear();
}

void PeerDatagramAmongForgedCopies(benchmark::State& state) {
  DatagramReassembler reassembler("");
  std::list<job_unit_context> delivered;
  std::vector<uint8_t> genuine(kDatagramHeaderSize + kFragmentPayloadSize, 0x5A);
  std::vector<uint8_t> forged(kDatagramHeaderSize + kFragmentPayloadSize, 0xF0);
  constexpr uint16_t kFragments = 4;
  uint32_t group = 1;
  int64_t messages = 0;
  for (auto _ : state) {
    const uint32_t first = group * kFragments;
    for (uint32_t index = 1; index < kFragments; ++index) {
      WriteDatagramHeader(Header(7, group, first + index, kFragments, kFragmentPayloadSize), forged.data());
      reassembler.OnDatagram(forged.data(), forged.size(), "10.0.0.7", 40000, kNow, delivered);
    }
    for (uint32_t index = 0; index < kFragments; ++index) {
      WriteDatagramHeader(Header(7, group, first + index, kFragments, kFragmentPayloadSize), genuine.data());
      reassembler.OnDatagram(genuine.data(), genuine.size(), "10.0.0.7", 40000, kNow, delivered);
    }
    messages += static_cast<int64_t>(delivered.size());
    FreeAll(delivered);
    ++group;
  }
  state.SetItemsProcessed(state.iterations() * (2 * kFragments - 1));
  state.counters["delivered a message"] = static_cast<double>(messages) / static_cast<double>(state.iterations());
}
BENCHMARK(PeerDatagramAmongForgedCopies);

void CopyIntoAForgersLongestRun(benchmark::State& state) {
  DatagramReassembler reassembler("");
  std::list<job_unit_context> delivered;
  const auto copiesEach = static_cast<size_t>(state.range(0));
  const auto length = static_cast<size_t>(state.range(1));
  // Each Seqnumber takes two nodes of the run's line, which keeps as much
  // spare room at most.
  const size_t perSeqnumber = PartialMessage::SeqnumberBytes(length) +
                              (copiesEach - 1) * NetDataPack::HeldSize(length) + 4 * SeqnumberLine::kNodeBytes;
  // Room is left for the copies of the middle Seqnumber and the ends of the
  // line.
  const size_t room =
      PartialMessage::kMaxCopiesPerSeqnumber * NetDataPack::HeldSize(length) + SeqnumberLine::MostBytesOfRun(0);
  const auto run = static_cast<uint32_t>(
      (DatagramReassembler::kMaxHeldBytesPerSource - PartialMessageTable::kEntryBytes - room) / perSeqnumber);
  const auto count = static_cast<uint16_t>(std::min<uint32_t>(run / 2 + 1, DatagramReassembler::kMaxFragmentCount));
  std::vector<uint8_t> bytes(kDatagramHeaderSize + length, 0x5A);
  const auto send = [&](uint32_t sequence, uint8_t copy) {
    WriteDatagramHeader(Header(666, 1, sequence, count, length), bytes.data());
    bytes[kDatagramHeaderSize] = copy;
    reassembler.OnDatagram(bytes.data(), bytes.size(), "10.66.0.1", 1024, kNow, delivered);
  };
  for (uint8_t copy = 0; copy < copiesEach; ++copy) {
    for (uint32_t sequence = 1; sequence <= run; ++sequence) {
      send(sequence, copy);
      FreeAll(delivered);
    }
  }
  uint8_t copy = 0;
  int64_t joins = 0;
  for (auto _ : state) {
    send(run / 2 + 1, ++copy);
    joins += static_cast<int64_t>(delivered.size());
    FreeAll(delivered);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["run"] = run;
  state.counters["count"] = count;
  state.counters["joins"] = static_cast<double>(joins) / static_cast<double>(state.iterations());
  state.counters["held bytes"] = static_cast<double>(reassembler.Held().Bytes());
}
BENCHMARK(CopyIntoAForgersLongestRun)->ArgsProduct({{1, 4}, {1, kFragmentPayloadSize}});

}  // namespace
