// One pass of the audio engine's renderer side with 1, 4 and 16 remote
// senders, each sending one 60 ms packet a pass: packets into the stream
// units, decoding, the mix and the speaker gain. A pass covers 60 ms; the
// goal for 4 senders is under 1.2 ms (2 %).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "media/audio/AudioInOutStreamManager.h"
#include "media/audio/AudioPacket.h"
#include "media/audio/SpeechCodec.h"

namespace {

constexpr int kChunkSamples = 480;
constexpr int kPacketsPerSender = 50;

class PlayingEngine : public AudioInOutStreamManager {
 public:
  void Play() { playing_.store(true); }
};

// 3 s of a voiced, gliding sound, coded as the sender's engine does.
std::vector<std::vector<uint8_t>> SpeechPackets(double pitch) {
  SpeechCodec encoder(1);
  std::vector<std::vector<uint8_t>> packets;
  AudioFrameSlot previous[2];
  double phase = 0;
  for (int p = 0; p < kPacketsPerSender; ++p) {
    std::vector<int16_t> chunk(kChunkSamples);
    for (int i = 0; i < kChunkSamples; ++i) {
      const double t = (p * kChunkSamples + i) / 8000.0;
      phase += 2 * M_PI * (pitch + 30 * std::sin(2 * M_PI * 0.7 * t)) / 8000;
      double voiced = 0;
      for (int h = 1; h <= 12; ++h) voiced += std::sin(h * phase) / h;
      chunk[static_cast<size_t>(i)] = static_cast<int16_t>(5000 * voiced);
    }
    AudioFrameList frames;
    encoder.EncodeBuffer(chunk.data(), kChunkSamples * 2, kChunkSamples, frames);
    AudioFrameSlot pair[2] = {frames.front(), frames.back()};
    std::vector<uint8_t> packet(AudioPacketBytes(50, 1));
    WriteAudioPacket(packet.data(), static_cast<uint32_t>(60 * p), 50, 1, pair, previous);
    previous[0] = pair[0];
    previous[1] = pair[1];
    packets.push_back(packet);
  }
  return packets;
}

void RendererPass(benchmark::State& state) {
  const auto senders = static_cast<uint32_t>(state.range(0));
  std::vector<std::vector<std::vector<uint8_t>>> packets;
  for (uint32_t s = 0; s < senders; ++s) packets.push_back(SpeechPackets(100 + 10 * s));
  PlayingEngine engine;
  engine.SetLogPath("/dev/null");
  engine.SetSecondsClock([] { return int64_t{1000}; });
  engine.SetSpeakerGain(1.5f);
  engine.Play();
  uint32_t pass = 0;
  for (auto _ : state) {
    std::list<job_unit_context> arriving;
    for (uint32_t s = 0; s < senders; ++s) {
      const std::vector<uint8_t>& payload = packets[s][pass % kPacketsPerSender];
      job_unit_context packet;
      packet.datatype = kAudioPacketDatatype;
      packet.Sender_ID = s + 1;
      packet.Seqnumber = 60 * (pass + 1);
      packet.created = 1000;
      packet.length = static_cast<uint32_t>(payload.size());
      packet.data_buffer = static_cast<uint8_t*>(std::malloc(payload.size()));
      std::memcpy(packet.data_buffer, payload.data(), payload.size());
      arriving.push_back(packet);
    }
    engine.AddIncomingPackets(arriving);
    RenderFrameQueue frames;
    AudioInOutStreamManager::OnFetchFrames(&engine, frames);
    for (int16_t* frame : frames) std::free(frame);
    ++pass;
  }
  state.counters["senders"] = senders;
}

}  // namespace

BENCHMARK(RendererPass)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
