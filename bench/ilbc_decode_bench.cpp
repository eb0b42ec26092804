// Decoding one 30 ms iLBC frame, with the enhancer as the client runs it and
// without. The frames hold random indices: the decoder's work per frame does
// not depend on them.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "media/ilbc/FrameBitstream.h"
#include "media/ilbc/IlbcDecoder.h"

namespace {

std::vector<std::vector<uint8_t>> RandomFrames(int count) {
  const ilbc::FrameMode& mode = ilbc::kMode30Ms;
  std::mt19937 random(30);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<uint8_t> frame(mode.bytesPerFrame);
    for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
    ilbc::FrameParameters p = ilbc::UnpackFrame(frame.data(), mode);
    p.startSubblock = 1 + f % (mode.subblocks - 1);
    p.emptyFrame = 0;
    ilbc::PackFrame(p, mode, frame.data());
    frames.push_back(frame);
  }
  return frames;
}

void DecodeThirtyMsFrame(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> frames = RandomFrames(64);
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, 30, static_cast<int>(state.range(0)));
  float block[ilbc::kMaxBlockLength];
  size_t next = 0;
  for (auto _ : state) {
    iLBC_decode(block, frames[next].data(), &decoder, 1);
    benchmark::DoNotOptimize(block);
    next = (next + 1) % frames.size();
  }
}
BENCHMARK(DecodeThirtyMsFrame)->ArgName("enhancer")->Arg(1)->Arg(0);

}  // namespace
