#include "media/ilbc/StartStateEncoder.h"

#include <algorithm>
#include <cmath>

#include "media/ilbc/EncoderFilters.h"
#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/LpcFilters.h"

namespace ilbc {
namespace {

constexpr int kTaperLength = 5;
constexpr float kTaper[kTaperLength] = {1.0f / 6.0f, 2.0f / 6.0f, 3.0f / 6.0f, 4.0f / 6.0f, 5.0f / 6.0f};
// Weights of the start positions 1..5 of 30 ms frames; 20 ms frames use
// the middle three for their positions 1..3.
constexpr float kPositionWeights[5] = {0.8f, 0.9f, 1.0f, 0.9f, 0.8f};
// Largest magnitudes below this are coded as this.
constexpr float kSmallestMaximum = 10.0f;
constexpr float kNormalizedMaximum = 4.5f;

// Energy of one sub-block with its first five samples tapered in (front) or
// its last five tapered out (back).
struct SubblockEnergy {
  float front = 0.0f;
  float back = 0.0f;
};

SubblockEnergy TaperedEnergy(const float* x) {
  SubblockEnergy e;
  for (int l = 0; l < kSubblockLength; ++l) {
    float square = x[l] * x[l];
    e.front += l < kTaperLength ? kTaper[l] * x[l] * x[l] : square;
    e.back += l >= kSubblockLength - kTaperLength ? kTaper[kSubblockLength - 1 - l] * x[l] * x[l] : square;
  }
  return e;
}

float Energy(const float* x, int length) {
  float sum = 0.0f;
  for (int i = 0; i < length; ++i) sum += x[i] * x[i];
  return sum;
}

// The index of the level nearest to x in the rising `levels`; 0 for
// not-a-number.
int NearestLevel(float x, const float* levels, int count) {
  if (!(x > levels[0])) return 0;
  int i = 0;
  while (x > levels[i] && i < count - 1) ++i;
  return x > (levels[i] + levels[i - 1]) / 2 ? i : i - 1;
}

// The all-pass filter A~r(z)/A~(z) applied by circular convolution over
// the block: it spreads the energy of pulses over the block.
void DisperseCircularly(const float* residual, int length, const LpcFilter synthesis, float* dispersed) {
  LpcFilter mirrored;
  for (int k = 0; k <= kLpcOrder; ++k) mirrored[k] = synthesis[kLpcOrder - k];
  float padded[2 * kMaxStateShortLength] = {};
  for (int k = 0; k < length; ++k) padded[k] = residual[k];
  float filtered[2 * kMaxStateShortLength];
  ZeroPoleFilter(padded, 2 * length, mirrored, synthesis, filtered);
  for (int k = 0; k < length; ++k) dispersed[k] = filtered[k] + filtered[k + length];
}

int QuantizeMaximum(const float* samples, int length) {
  float maximum = samples[0];
  for (int k = 1; k < length; ++k) {
    if (samples[k] * samples[k] > maximum * maximum) maximum = samples[k];
  }
  maximum = std::fabs(maximum);
  if (maximum < kSmallestMaximum) maximum = kSmallestMaximum;
  float logMaximum = static_cast<float>(std::log10(static_cast<double>(maximum)));
  return NearestLevel(logMaximum, kStateMaxLog, 64);
}

// Noise feedback quantisation: each sample is weighted, the weighting
// filter's ringing from the samples already coded is taken off, and the
// rest is quantised, so the coding error is shaped like the weighting
// filter's spectrum.
void QuantizeWeighted(const float* samples, int length, bool stateFirst, const LpcFilter* weighting, int* indices) {
  int firstPart = stateFirst ? kSubblockLength : length - kSubblockLength;
  float weightedHistory[kLpcOrder + kMaxStateShortLength] = {};
  float* weighted = weightedHistory + kLpcOrder;
  std::copy(samples, samples + length, weighted);
  AllPoleFilter(weighted, firstPart, weighting[0]);
  AllPoleFilter(weighted + firstPart, length - firstPart, weighting[1]);

  float codedHistory[kLpcOrder + kMaxStateShortLength] = {};
  float* coded = codedHistory + kLpcOrder;
  for (int n = 0; n < length; ++n) {
    const LpcFilter& a = weighting[n < firstPart ? 0 : 1];
    // The filter's ringing from the samples coded so far.
    coded[n] = 0.0f;
    AllPoleFilter(coded + n, 1, a);
    indices[n] = NearestLevel(weighted[n] - coded[n], kStateLevels, 8);
    coded[n] = kStateLevels[indices[n]];
    AllPoleFilter(coded + n, 1, a);
  }
}

}  // namespace

StartStatePosition ChooseStartState(const float* residual, const FrameMode& mode) {
  SubblockEnergy energy[kMaxSubblocks];
  for (int s = 0; s < mode.subblocks; ++s) energy[s] = TaperedEnergy(residual + s * kSubblockLength);
  const float* weights = mode.subblocks == kMaxSubblocks ? kPositionWeights : kPositionWeights + 1;
  StartStatePosition position{1, 0};
  float best = (energy[0].front + energy[1].back) * weights[0];
  for (int start = 2; start < mode.subblocks; ++start) {
    float measure = (energy[start - 1].front + energy[start].back) * weights[start - 1];
    if (measure > best) {
      best = measure;
      position.startSubblock = start;
    }
  }
  const float* state = residual + (position.startSubblock - 1) * kSubblockLength;
  int length = mode.stateShortLength;
  position.stateFirst = Energy(state, length) > Energy(state + kStateLength - length, length) ? 1 : 0;
  return position;
}

void QuantizeStartState(const float* residual, int length, bool stateFirst, const LpcFilter* synthesis,
                        const LpcFilter* weighting, int& scaleIndex, int* stateIndices) {
  float samples[kMaxStateShortLength] = {};
  DisperseCircularly(residual, length, synthesis[0], samples);
  scaleIndex = QuantizeMaximum(samples, length);
  float maximum = static_cast<float>(std::pow(10.0, static_cast<double>(kStateMaxLog[scaleIndex])));
  float scale = kNormalizedMaximum / maximum;
  for (int k = 0; k < length; ++k) samples[k] *= scale;
  QuantizeWeighted(samples, length, stateFirst, weighting, stateIndices);
}

}  // namespace ilbc
