// How long a page waits for the answer to /102/ (COMMAND_VERIFY_LOGIN) while
// logged in, with 1, 4 or 16 pages asking at once as the bridge's workers
// serve them: from the bridge callback to its result, through the agent's
// incoming list, the manager thread's own loop, the control queue, the
// dispatcher and the reply list. Reported as the 50th, 90th and 99th
// percentile in milliseconds of the requests answered; "refused" counts those
// that the bridge's cap on waiting requests (4 of one code) turned away at
// once without waiting. Pages ask at any moment of the loop's rhythm. Goal:
// 99th percentile under 5 ms with 4 pages asking at once.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/OrvikCommon.h"
#include "common/base/Settings.h"

namespace {

// The manager loop's longest wait between passes: pages ask at any moment of it.
constexpr long kLongestPassGapMicroseconds = 30000;

// A controller logged in as "alice", its components allocated in a scratch
// folder, its manager thread running the controller's own loop.
class LoggedInController : public OrvikCommon {
 public:
  LoggedInController() {
    char folderTemplate[] = "/tmp/bridge-reply-bench-XXXXXX";
    folder_ = mkdtemp(folderTemplate);
    setenv("VISTREL_USER_ROOT", folder_.c_str(), 1);
    setenv("VISTREL_SHARED_ROOT", (folder_ + "/shared").c_str(), 1);
    std::filesystem::create_directories(folder_ + settings::kDataFolderLayout);
    AllocComponents();
    Session()->ResetForStart(time(nullptr));
    Session()->loggedIn = 1;
    Session()->LOCAL_UIDNAME = "alice";
    manager_ = std::thread([this] { ThreadClientManagerTask(); });
  }
  ~LoggedInController() override {
    Agent()->StopNetworkAgentRoutine();
    manager_.join();
    FreeComponents();
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
  std::thread manager_;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

void VerifyLoginRequests(benchmark::State& state) {
  const int askers = static_cast<int>(state.range(0));
  LoggedInController controller;
  std::vector<double> latencies;
  std::mutex latencyMutex;
  int refused = 0;
  std::mt19937 random(7);
  std::uniform_int_distribution<long> phase(0, kLongestPassGapMicroseconds);
  for (auto _ : state) {
    // Pages ask at any moment of the manager's rhythm, not just after a pass.
    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
    std::atomic<int> ready{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < askers; ++i) {
      requests.emplace_back([&] {
        ++ready;
        while (ready < askers) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        const int result = OrvikCommon::OnBridgeRequest(&controller, "/102/", "alice");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> lock(latencyMutex);
        if (result == 0) {
          latencies.push_back(ms);
        } else {
          ++refused;
        }
      });
    }
    for (std::thread& request : requests) request.join();
  }
  state.counters["refused"] = refused;
  if (latencies.empty()) return;
  state.counters["p50_ms"] = Percentile(latencies, 0.50);
  state.counters["p90_ms"] = Percentile(latencies, 0.90);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
}

BENCHMARK(VerifyLoginRequests)
    ->ArgName("askers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
