#include "media/audio/OfflineEchoCancel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<PlayedFrame> PlayedBlock(const std::vector<int16_t>& farEnd, size_t at, uint64_t sequence) {
  auto frame = std::make_unique<PlayedFrame>();
  frame->samples.reset(new int16_t[kEchoBlockSamples]());
  const size_t from = std::min(at, farEnd.size());
  std::copy_n(farEnd.data() + from, std::min<size_t>(kEchoBlockSamples, farEnd.size() - from), frame->samples.get());
  frame->state = 1;
  frame->sampleCount = kEchoBlockSamples;
  frame->sequence = sequence;
  return frame;
}

double Energy(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return sum;
}

}  // namespace

std::vector<int16_t> CancelEchoOffline(AudioEchoCancelModule& module, const std::vector<int16_t>& farEnd,
                                       const std::vector<int16_t>& nearEnd) {
  std::vector<int16_t> out = nearEnd;
  uint64_t sequence = 0;
  for (size_t at = 0; at + kEchoBlockSamples <= nearEnd.size(); at += kEchoBlockSamples) {
    sequence += 2;
    module.QueueFarEnd(PlayedBlock(farEnd, at, sequence));
    module.Process(nearEnd.data() + at, kEchoBlockSamples, out.data() + at);
  }
  return out;
}

double EchoReturnLossEnhancementDb(const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& out,
                                   size_t fromSample) {
  const size_t to = std::min(nearEnd.size(), out.size());
  const double nearEnergy = Energy(nearEnd, std::min(fromSample, to), to);
  const double outEnergy = Energy(out, std::min(fromSample, to), to);
  if (nearEnergy == 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (outEnergy == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(nearEnergy / outEnergy);
}
