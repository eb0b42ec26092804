#include "media/ilbc/PacketLossConcealment.h"

#include <algorithm>
#include <cmath>

#include "media/ilbc/PitchCorrelation.h"

namespace ilbc {
namespace {

constexpr int kMaxLag = 120;
constexpr int kCorrelationLength = 60;
constexpr int kLagSearchWidth = 3;
constexpr int kPitchTargetLength = 80;

struct PitchMatch {
  float measure = 0.0f;      // cross^2 / energy of the earlier segment
  float periodicity = 0.0f;  // normalised correlation, 0..1
};

// Compares the last samples of `buffer` with those `lag` samples earlier.
PitchMatch MatchAtLag(const float* buffer, int length, int lag) {
  int span = std::min(kCorrelationLength, length - lag);
  const float* recent = buffer + length - span;
  float cross = 0.0f;
  float pastEnergy = 0.0f;
  float recentEnergy = 0.0f;
  for (int i = 0; i < span; ++i) {
    cross += recent[i] * recent[i - lag];
    pastEnergy += recent[i - lag] * recent[i - lag];
    recentEnergy += recent[i] * recent[i];
  }
  PitchMatch match;
  if (pastEnergy > 0.0f) {
    match.measure = cross * cross / pastEnergy;
    float norms = static_cast<float>(std::sqrt(pastEnergy)) * static_cast<float>(std::sqrt(recentEnergy));
    if (norms > 0.0f) match.periodicity = std::fabs(cross) / norms;
  }
  return match;
}

// How much pitch repetition, against noise, the periodicity allows.
float PitchShare(float periodicity) {
  float p = static_cast<float>(std::sqrt(periodicity));
  if (p > 0.7f) return 1.0f;
  if (p > 0.4f) return (p - 0.4f) / (0.7f - 0.4f);
  return 0.0f;
}

int NextNoiseLag(uint32_t& seed) {
  seed = (seed * 69069u + 1u) & 0x7FFFFFFFu;
  return 50 + static_cast<int>(seed % 70u);
}

}  // namespace

void RememberDecodedFrame(ConcealmentState& state, const float* residual, const LpcFilter lastSubblockFilter,
                          int blockLength) {
  std::copy(residual, residual + blockLength, state.lastResidual);
  std::copy(lastSubblockFilter, lastSubblockFilter + kLpcOrder + 1, state.lastFilter);
  state.lostInARow = 0;
}

void ConcealFrame(ConcealmentState& state, int pitchLag, bool previousFrameLost, int blockLength, float* residual,
                  LpcFilter filter) {
  ++state.lostInARow;
  const float* previous = state.lastResidual;
  if (!previousFrameLost) {
    int centre = std::clamp(pitchLag, kShortestPitchLag, kMaxLag);
    int lag = centre - kLagSearchWidth;
    PitchMatch best = MatchAtLag(previous, blockLength, lag);
    for (int candidate = centre - kLagSearchWidth + 1; candidate <= centre + kLagSearchWidth; ++candidate) {
      PitchMatch match = MatchAtLag(previous, blockLength, candidate);
      if (match.measure > best.measure) {
        best = match;
        lag = candidate;
      }
    }
    state.lag = lag;
    state.periodicity = best.periodicity;
  }

  // From the second lost frame on, the excitation that is repeated has
  // already been attenuated, so one constant step fades it frame by frame.
  float attenuation = state.lostInARow * blockLength > 320 ? 0.9f : 1.0f;
  float pitchShare = PitchShare(state.periodicity);
  // Repeating two short periods at once avoids a buzz from one cycle over and over.
  int repeatLag = state.lag < 80 ? 2 * state.lag : state.lag;

  float noise[kMaxBlockLength];
  float energy = 0.0f;
  for (int i = 0; i < blockLength; ++i) {
    int noisePick = i - NextNoiseLag(state.noiseSeed);
    noise[i] = noisePick < 0 ? previous[blockLength + noisePick] : noise[noisePick];
    int pitchPick = i - repeatLag;
    float repeated = pitchPick < 0 ? previous[blockLength + pitchPick] : residual[pitchPick];
    float gain = i < 80 ? attenuation : (i < 160 ? 0.95f * attenuation : 0.9f * attenuation);
    residual[i] = gain * (pitchShare * repeated + (1.0f - pitchShare) * noise[i]);
    energy += residual[i] * residual[i];
  }
  // Below 30 (root mean square) the repetition has faded: noise alone.
  if (std::sqrt(energy / static_cast<float>(blockLength)) < 30.0) std::copy(noise, noise + blockLength, residual);

  std::copy(state.lastFilter, state.lastFilter + kLpcOrder + 1, filter);
  std::copy(residual, residual + blockLength, state.lastResidual);
}

int PitchLagBefore(const float* signalEnd) {
  return BestLag(signalEnd - kPitchTargetLength, kPitchTargetLength, kShortestPitchLag, kMaxLag - 1);
}

}  // namespace ilbc
