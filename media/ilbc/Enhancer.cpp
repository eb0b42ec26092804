#include "media/ilbc/Enhancer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "media/ilbc/IlbcTables.h"
#include "media/ilbc/PitchCorrelation.h"

namespace ilbc {
namespace {

constexpr int kHistoryLength = kEnhancerHistoryBlocks * kEnhancerBlock;
constexpr int kHalfBlock = kEnhancerBlock / 2;
constexpr int kNeighbours = 3;  // pitch-synchronous blocks on each side
constexpr int kSequence = 2 * kNeighbours + 1;
constexpr int kSearchSlop = 2;  // samples around each estimated block position
constexpr int kOverhang = 2;
constexpr int kFilterHalf = kUpsamplingTaps / 2;
constexpr int kMaxCandidates = 2 * kSearchSlop + 1;
constexpr float kMaxChange = 0.05f;  // of the block's energy

// The pitch search runs at half rate on the newest 360 samples (280 for
// 20 ms frames) and 120 samples before them.
constexpr int kPitchLookBack = 120;
constexpr int kDownsamplingDelay = 3;
constexpr int kMaxDownsampled = (3 * kEnhancerBlock + kPitchLookBack) / 2;

using Block = float[kEnhancerBlock];

// Low-pass filters and halves the rate of history[from, from + length);
// samples past the end count as zero.
void Downsample(const float* history, int from, int length, float* out) {
  constexpr int kBefore = kDownsamplingTaps - 1;
  float padded[kBefore + 3 * kEnhancerBlock + kPitchLookBack + kDownsamplingTaps] = {};
  std::copy(history + from - kBefore, history + from + length, padded);
  const float* x = padded + kBefore;
  int count = length / 2;
  std::fill(out, out + count, 0.0f);
  for (int j = 0; j < kDownsamplingTaps; ++j) {
    float tap = kDownsamplingFilter[j];
    const float* source = x + kDownsamplingDelay - j;
    for (int o = 0; o < count; ++o) out[o] += tap * source[2 * o];
  }
}

// One pitch estimate per new 80-sample block, in full-rate samples.
void EstimateBlockPitches(EnhancerState& state, int newBlocks) {
  int firstNew = kEnhancerHistoryBlocks - newBlocks;
  int from = firstNew * kEnhancerBlock - kPitchLookBack;
  int length = kHistoryLength - from;
  float downsampled[kMaxDownsampled];
  Downsample(state.history, from, length, downsampled);
  for (int b = 0; b < newBlocks; ++b) {
    const float* target = downsampled + kPitchLookBack / 2 + b * kHalfBlock;
    state.pitch[firstNew + b] = static_cast<float>(2 * BestLag(target, kHalfBlock, 10, 59));
  }
}

// The lag around `centre` at which the start of the new frame best matches
// what follows it.
int LagAtFrameStart(const float* residual, int length, int centre) {
  int lag = centre - 1;
  float best = PositiveCorrelationMeasure(residual, residual + lag, length);
  for (int candidate = centre; candidate <= centre + 1; ++candidate) {
    float measure = PositiveCorrelationMeasure(residual, residual + candidate, length);
    if (measure > best) {
      best = measure;
      lag = candidate;
    }
  }
  return lag;
}

// Scales the prediction down to at most twice the level of what it
// replaces, easing back to full level over its last 10 samples.
void LimitPredictionLevel(const float* concealed, int length, float* prediction) {
  float predictionEnergy = 0.0f;
  float concealedEnergy = 0.0f;
  for (int i = 0; i < length; ++i) {
    concealedEnergy += concealed[length - 1 - i] * concealed[length - 1 - i];
    predictionEnergy += prediction[i] * prediction[i];
  }
  float predictionLevel = static_cast<float>(std::sqrt(predictionEnergy / static_cast<float>(length)));
  float concealedLevel = static_cast<float>(std::sqrt(concealedEnergy / static_cast<float>(length)));
  if (predictionLevel <= 2.0f * concealedLevel || predictionLevel <= 0.0f) return;
  float limit = 2.0f * concealedLevel / predictionLevel;
  for (int i = 0; i < length - 10; ++i) prediction[i] *= limit;
  for (int i = length - 10; i < length; ++i) {
    prediction[i] *= static_cast<float>(i - length + 10) * (1.0f - limit) / 10.0f + limit;
  }
}

// After a concealed frame, the concealed samples still waiting in the
// look-ahead are cross-faded into a backward prediction of the new frame,
// one pitch period earlier, so that the new frame joins them smoothly.
void BlendConcealedLookAhead(EnhancerState& state, const float* residual, int blockLength, int firstNew,
                             int blendLength) {
  int lag = LagAtFrameStart(residual, blendLength, static_cast<int>(state.pitch[firstNew]));
  state.pitch[firstNew - 1] = static_cast<float>(lag);

  float* concealed = state.history + kHistoryLength - blockLength - blendLength;
  float prediction[kEnhancerBlock];
  for (int m = 0; m < blendLength; ++m) prediction[m] = concealed[m + lag];
  LimitPredictionLevel(concealed, blendLength, prediction);

  for (int i = 0; i < blendLength; ++i) {
    float keep = static_cast<float>(i + 1) / static_cast<float>(blendLength + 1);
    float& sample = concealed[blendLength - 1 - i];
    sample *= keep;
    sample += (1.0f - keep) * prediction[blendLength - 1 - i];
  }
}

int NearestIndex(const float* values, int count, float target) {
  int best = 0;
  float bestDistance = (values[0] - target) * (values[0] - target);
  for (int i = 1; i < count; ++i) {
    float distance = (values[i] - target) * (values[i] - target);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Four output phases per input sample of the zero-padded `input`; the
// filters are shortened to fit a short input.
void UpsampleByFour(const float* input, int count, float* output) {
  int half = std::min(kFilterHalf, count / 2);
  int taps = 2 * half + 1;
  int firstTap = kFilterHalf - half;
  for (int position = half; position < count + half; ++position) {
    for (int phase = 0; phase < kUpsamplingFactor; ++phase) {
      float value = 0.0f;
      for (int m = 0; m < taps; ++m) {
        int t = position - m;
        float sample = t >= 0 && t < count ? input[t] : 0.0f;
        value += sample * kUpsamplingFilters[phase][firstTap + m];
      }
      *output++ = value;
    }
  }
}

// Finds, to a quarter sample near `estimate`, the block that correlates best
// with the centre block and writes it (interpolated) into `segment`. Returns
// the position from which the next neighbour is estimated: one sample past
// the segment's own start, as in the reference decoder.
float AlignSegment(const float* data, int centreStart, float estimate, float* segment) {
  int rounded = static_cast<int>(estimate - 0.5);
  int searchStart = std::max(rounded - kSearchSlop, 0);
  int searchEnd = rounded + kSearchSlop;
  if (searchEnd + kEnhancerBlock >= kHistoryLength) searchEnd = kHistoryLength - kEnhancerBlock - 1;
  int candidates = searchEnd - searchStart + 1;

  // The candidates' sums run side by side, each in its own order.
  float correlation[kMaxCandidates] = {};
  const float* centre = data + centreStart;
  const float* candidate = data + searchStart;
  if (candidates == kMaxCandidates) {
    for (int j = 0; j < kEnhancerBlock; ++j) {
      for (int c = 0; c < kMaxCandidates; ++c) correlation[c] += candidate[c + j] * centre[j];
    }
  } else {
    for (int j = 0; j < kEnhancerBlock; ++j) {
      for (int c = 0; c < candidates; ++c) correlation[c] += candidate[c + j] * centre[j];
    }
  }
  float upsampled[kUpsamplingFactor * kMaxCandidates];
  UpsampleByFour(correlation, candidates, upsampled);
  int peak = 0;
  for (int i = 1; i < kUpsamplingFactor * candidates; ++i) {
    if (upsampled[i] > upsampled[peak]) peak = i;
  }

  int whole = (peak + kUpsamplingFactor - 1) / kUpsamplingFactor;
  int phase = whole * kUpsamplingFactor - peak;
  int first = searchStart + whole - kFilterHalf;
  float window[kEnhancerBlock + 2 * kFilterHalf];
  for (int i = 0; i < kEnhancerBlock + 2 * kFilterHalf; ++i) {
    int t = first + i;
    window[i] = t >= 0 && t < kHistoryLength ? data[t] : 0.0f;
  }
  std::fill(segment, segment + kEnhancerBlock, 0.0f);
  for (int j = 0; j < kUpsamplingTaps; ++j) {
    float tap = kUpsamplingFilters[phase][j];
    for (int i = 0; i < kEnhancerBlock; ++i) segment[i] += window[i + j] * tap;
  }
  return static_cast<float>(searchStart) + static_cast<float>(peak) / static_cast<float>(kUpsamplingFactor) + 1.0f;
}

// The centre block and its pitch-synchronous neighbours, oldest first;
// neighbours that would reach outside the history are zero.
void CollectPitchSynchronousBlocks(const EnhancerState& state, int centreStart, Block* blocks) {
  const float* centres = kEnhancerBlockCentres;
  const float* pitch = state.pitch;
  float start[kSequence];
  int lagIndex[kSequence];
  lagIndex[kNeighbours] =
      NearestIndex(centres, kEnhancerHistoryBlocks, 0.5f * static_cast<float>(2 * centreStart + kEnhancerBlock - 1));
  start[kNeighbours] = static_cast<float>(centreStart);
  std::copy(state.history + centreStart, state.history + centreStart + kEnhancerBlock, blocks[kNeighbours]);

  for (int q = kNeighbours - 1; q >= 0; --q) {
    float period = pitch[lagIndex[q + 1]];
    start[q] = start[q + 1] - period;
    lagIndex[q] = NearestIndex(centres, kEnhancerHistoryBlocks, start[q] + kHalfBlock - period);
    if (start[q] - kOverhang >= 0) {
      start[q] = AlignSegment(state.history, centreStart, start[q], blocks[q]);
    } else {
      std::fill(blocks[q], blocks[q] + kEnhancerBlock, 0.0f);
    }
  }

  float earlierCentres[kEnhancerHistoryBlocks];
  for (int i = 0; i < kEnhancerHistoryBlocks; ++i) earlierCentres[i] = centres[i] - pitch[i];
  for (int q = kNeighbours + 1; q < kSequence; ++q) {
    lagIndex[q] = NearestIndex(earlierCentres, kEnhancerHistoryBlocks, start[q - 1] + kHalfBlock);
    start[q] = start[q - 1] + pitch[lagIndex[q]];
    if (start[q] + kEnhancerBlock + kOverhang < kHistoryLength) {
      start[q] = AlignSegment(state.history, centreStart, start[q], blocks[q]);
    } else {
      std::fill(blocks[q], blocks[q] + kEnhancerBlock, 0.0f);
    }
  }
}

// Replaces the centre block by the weighted sum of its neighbours scaled to
// its energy, or, when that would change it by more than kMaxChange of its
// energy, by the mix of both that changes it by exactly that much.
void SmoothBlock(const Block* blocks, float* output) {
  // A raised cosine over the sequence: nearer neighbours weigh more.
  static const std::array<float, kSequence> weights = [] {
    std::array<float, kSequence> w;
    for (int i = 1; i <= kSequence; ++i) {
      w[i - 1] =
          0.5f *
          (1 - static_cast<float>(std::cos(static_cast<double>(2 * 3.14159265358979323846f * i / (kSequence + 1)))));
    }
    return w;
  }();
  float surround[kEnhancerBlock];
  for (int i = 0; i < kEnhancerBlock; ++i) surround[i] = blocks[0][i] * weights[0];
  for (int k = 1; k < kSequence; ++k) {
    if (k == kNeighbours) continue;
    for (int i = 0; i < kEnhancerBlock; ++i) surround[i] += blocks[k][i] * weights[k];
  }

  const float* current = blocks[kNeighbours];
  float currentEnergy = 0.0f;
  float surroundEnergy = 0.0f;
  float cross = 0.0f;
  for (int i = 0; i < kEnhancerBlock; ++i) {
    currentEnergy += current[i] * current[i];
    surroundEnergy += surround[i] * surround[i];
    cross += surround[i] * current[i];
  }
  if (std::fabs(surroundEnergy) < 1.0) surroundEnergy = 1.0f;

  float scale = static_cast<float>(std::sqrt(currentEnergy / surroundEnergy));
  float error = 0.0f;
  for (int i = 0; i < kEnhancerBlock; ++i) {
    output[i] = scale * surround[i];
    float difference = current[i] - output[i];
    error += difference * difference;
  }
  if (error <= kMaxChange * currentEnergy) return;

  if (currentEnergy < 1) currentEnergy = 1.0f;
  float denominator = (surroundEnergy * currentEnergy - cross * cross) / (currentEnergy * currentEnergy);
  float surroundWeight = 0.0f;
  float currentWeight = 1.0f;
  // A denominator near zero means the neighbours already match the block.
  if (denominator > 0.0001) {
    surroundWeight = static_cast<float>(std::sqrt((kMaxChange - kMaxChange * kMaxChange / 4) / denominator));
    currentWeight = -kMaxChange / 2 - surroundWeight * cross / currentEnergy;
    currentWeight = currentWeight + 1;
  }
  for (int i = 0; i < kEnhancerBlock; ++i) output[i] = surroundWeight * surround[i] + currentWeight * current[i];
}

}  // namespace

int EnhanceFrame(EnhancerState& state, const FrameMode& mode, const float* residual, bool previousFrameConcealed,
                 float* enhanced) {
  int blockLength = mode.blockLength;
  std::copy(state.history + blockLength, state.history + kHistoryLength, state.history);
  std::copy(residual, residual + blockLength, state.history + kHistoryLength - blockLength);

  // 20 ms frames hold two whole blocks and 30 ms frames three; the first
  // block of a 20 ms frame starts half a block back, in the previous frame.
  int newBlocks = blockLength / kEnhancerBlock;
  int delay = mode.frameMs == 20 ? kHalfBlock : kEnhancerBlock;
  std::copy(state.pitch + newBlocks, state.pitch + kEnhancerHistoryBlocks, state.pitch);
  EstimateBlockPitches(state, newBlocks);

  if (previousFrameConcealed) {
    int blendLength = mode.frameMs == 20 ? kHalfBlock : kEnhancerBlock;
    BlendConcealedLookAhead(state, residual, blockLength, kEnhancerHistoryBlocks - newBlocks, blendLength);
  }

  int firstCentre = kHistoryLength - blockLength - delay;
  for (int b = 0; b < newBlocks; ++b) {
    Block blocks[kSequence];
    CollectPitchSynchronousBlocks(state, firstCentre + b * kEnhancerBlock, blocks);
    SmoothBlock(blocks, enhanced + b * kEnhancerBlock);
  }
  return static_cast<int>(state.pitch[kEnhancerHistoryBlocks - 1]);
}

}  // namespace ilbc
