// Messages per second through one receiver thread: full 1,332-byte datagrams
// sent over loopback, each a whole message, received, checked and handed to
// the callback.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/net/DatagramHeader.h"
#include "common/net/NetDatagramModule.h"

namespace {

constexpr int kBurst = 32;  // datagrams in flight, well within the socket's buffer

int CountMessage(int, job_unit_context* message, void* context) {
  std::free(message->data_buffer);
  static_cast<std::atomic<int64_t>*>(context)->fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void DatagramsThroughOneReceiver(benchmark::State& state) {
  std::atomic<int64_t> delivered{0};
  NetDatagramModule receiver("");
  const int port = receiver.StartRandomPortReceiver(&CountMessage, &delivered);
  NetDatagramModule sender("");
  const std::vector<uint8_t> payload(kFragmentPayloadSize, 0x5A);
  uint32_t sequence = 1;
  uint32_t group = 1;
  int64_t sent = 0;
  int64_t lost = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      sender.SendData(payload.data(), static_cast<int64_t>(payload.size()), 102, 2, 7, 9, 1, "127.0.0.1",
                      static_cast<uint16_t>(port), sequence, group, true);
    }
    sent += kBurst;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (delivered.load(std::memory_order_relaxed) < sent && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    lost = sent - delivered.load(std::memory_order_relaxed);
  }
  state.SetItemsProcessed(delivered.load());
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(DatagramsThroughOneReceiver)->UseRealTime()->MinTime(2.0);

}  // namespace
