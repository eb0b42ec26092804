// One captured chunk (480 samples, 60 ms) through the audio engine's sending
// path: microphone gain, echo module, two 30 ms iLBC frames and the packet.
// The goal is well under 600 us a chunk (1 % of its duration) on one core.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <list>
#include <vector>

#include "media/audio/AudioInOutStreamManager.h"

namespace {

constexpr int kChunkSamples = 480;
constexpr int kChunks = 100;

class RecordingEngine : public AudioInOutStreamManager {
 public:
  void Record() { recording_.store(true); }
};

std::vector<int16_t> SpeechLikeSamples(int count) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  double phase = 0;
  for (int n = 0; n < count; ++n) {
    const double t = n / 8000.0;
    phase += 2 * M_PI * (110 + 30 * std::sin(2 * M_PI * 0.7 * t)) / 8000;
    double voiced = 0;
    for (int h = 1; h <= 12; ++h) voiced += std::sin(h * phase) / h;
    samples[static_cast<size_t>(n)] = static_cast<int16_t>(5000 * std::sin(M_PI * 4 * t) * voiced);
  }
  return samples;
}

void CapturedChunkToPacket(benchmark::State& state) {
  // No sound server: the devices stay idle, only the test's chunks arrive.
  setenv("PULSE_SERVER", "unix:/nonexistent/vistrel-no-sound/native", 1);
  RecordingEngine engine;
  engine.InitAlloc("/dev/null");
  engine.Record();
  engine.SetMicGain(1.5f);  // the gain is applied once one is set
  const std::vector<int16_t> speech = SpeechLikeSamples(kChunks * kChunkSamples);
  std::vector<int16_t> chunk(kChunkSamples);
  std::list<job_unit_context> packets;
  int next = 0;
  for (auto _ : state) {
    std::copy(speech.begin() + next * kChunkSamples, speech.begin() + (next + 1) * kChunkSamples, chunk.begin());
    const AudioChunk descriptor{chunk.data(), kChunkSamples * 2, kChunkSamples * 2};
    AudioInOutStreamManager::OnCapturedChunk(descriptor, chunk.data(), kChunkSamples, &engine);
    engine.TakeOutgoingPackets(packets);
    for (job_unit_context& packet : packets) std::free(packet.data_buffer);
    packets.clear();
    while (engine.PopVideoSyncToken()) {
    }
    next = (next + 1) % kChunks;
  }
  engine.Close();
  // Audio sent per second of processing: 1 / (share of real time used).
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(0.060, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(CapturedChunkToPacket)->Unit(benchmark::kMicrosecond);

}  // namespace
