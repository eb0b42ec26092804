#include "media/ilbc/CodebookSearch.h"

#include <algorithm>
#include <cmath>

#include "media/ilbc/CodebookVectors.h"
#include "media/ilbc/EncoderFilters.h"
#include "media/ilbc/IlbcTables.h"

namespace ilbc {
namespace {

// The cross-faded vectors of 40-sample targets have lags 20..39.
constexpr int kAugmentedLow = kSubblockLength / 2;
constexpr int kAugmentedHigh = kSubblockLength - 1;
constexpr int kAugmentedCount = kAugmentedHigh - kAugmentedLow + 1;
// The fade's first sample equals the memory sample, so four are mixed.
constexpr int kCrossFadeLength = 4;
constexpr float kCrossFadeStep = 0.2f;

constexpr float kMaxGain = 1.3f;
constexpr float kNoMatch = -10000000.0f;
constexpr float kEnergyFloor = 2.220446049250313e-16f;
constexpr int kMaxCodebookSize = 256;

// Plain vectors searched per stage, by coding index. The later stages of the
// first 40-sample sub-block search fewer, to fit their 7-bit fields.
constexpr int kPlainSearchRanges[kMaxCodebookSubblocks + 1][kCodebookStages] = {
    {58, 58, 58}, {108, 44, 44}, {108, 108, 108}, {108, 108, 108}, {108, 108, 108}};
// The expanded half is searched only over this many lags around the lag that
// won in the first half.
constexpr int kExpandedWindow = 34;

struct Match {
  float measure = kNoMatch;
  int index = 0;
  float gain = 0.0f;
};

float InverseEnergy(float energy) { return energy > 0.0f ? 1.0f / (energy + kEnergyFloor) : 0.0f; }

float Dot(const float* a, const float* b, int length) {
  float sum = 0.0f;
  for (int j = 0; j < length; ++j) sum += a[j] * b[j];
  return sum;
}

// A codebook vector that explains more of the target wins, as long as its
// gain stays below kMaxGain; in the first stage the gain must be positive.
void Consider(Match& best, int index, float crossDot, float inverseEnergy, bool firstStage) {
  float measure = kNoMatch;
  if (!firstStage || crossDot > 0.0f) measure = crossDot * crossDot * inverseEnergy;
  float gain = crossDot * inverseEnergy;
  if (measure > best.measure && std::fabs(gain) < kMaxGain) best = {measure, index, gain};
}

// The nearest of levels[i] * max(scale, 0.1).
float QuantizeGain(float gain, float scale, const float* levels, int count, int& index) {
  if (scale < 0.1) scale = 0.1f;
  float bestError = 10000000.0f;
  index = 0;
  for (int i = 0; i < count; ++i) {
    float error = (gain - scale * levels[i]) * (gain - scale * levels[i]);
    if (error < bestError) {
      index = i;
      bestError = error;
    }
  }
  return scale * levels[index];
}

// Energies of the `count` vectors of one half at lags length, length+1, ...;
// `end` points just past the half's last sample. Each comes from the one
// before by adding the sample that enters and removing the one that leaves.
void SlidingEnergies(const float* end, int length, int count, float* energy) {
  energy[0] = Dot(end - length, end - length, length);
  for (int n = 1; n < count; ++n) {
    float entering = end[-length - n];
    float leaving = end[-n];
    energy[n] = energy[n - 1] + entering * entering - leaving * leaving;
  }
}

// The lags from..to-1 of one half; `first` is the codebook index of its lag
// `length`.
void SearchPlain(const float* end, int length, int from, int to, int first, const float* target,
                 const float* inverseEnergy, bool firstStage, Match& best) {
  for (int n = from; n < to; ++n) {
    Consider(best, first + n, Dot(target, end - length - n, length), inverseEnergy[first + n], firstStage);
  }
}

// The cross-faded vectors of lags low..high of one half (see
// CodebookVector); `first` is the codebook index of lag kAugmentedLow. Their
// energies are summed the way other encoders sum them, so that near ties go
// the same way.
void SearchAugmented(const float* end, int low, int high, int first, const float* target, bool firstStage,
                     Match& best) {
  float headEnergy = 0.0f;
  for (int d = low - 1; d > kCrossFadeLength; --d) headEnergy += end[-d] * end[-d];
  for (int lag = low; lag <= high; ++lag) {
    headEnergy += end[-lag] * end[-lag];
    float energy = headEnergy;
    int fadeStart = lag - kCrossFadeLength;
    float crossDot = 0.0f;
    for (int j = 0; j < fadeStart; ++j) crossDot += target[j] * end[j - lag];
    float weight = kCrossFadeStep;
    for (int j = fadeStart; j < lag; ++j) {
      float faded = (1.0f - weight) * end[j - lag] + weight * end[j - 2 * lag];
      energy += faded * faded;
      crossDot += target[j] * faded;
      weight += kCrossFadeStep;
    }
    for (int j = lag; j < kSubblockLength; ++j) {
      float sample = end[j - 2 * lag];
      energy += sample * sample;
      crossDot += target[j] * sample;
    }
    Consider(best, first + lag - kAugmentedLow, crossDot, InverseEnergy(energy), firstStage);
  }
}

// Which vectors of the expanded half one stage searches: plain lags
// plainFrom..plainTo-1 (counted from the shortest) and, for 40-sample
// targets, cross-faded lags augmentedLow..augmentedHigh (none when
// augmentedLow is 0).
struct ExpandedWindow {
  int plainFrom = 0;
  int plainTo = 0;
  int augmentedLow = 0;
  int augmentedHigh = 0;
};

// A window of kExpandedWindow lags centred on the first half's winner
// `best`, moved inside the `range` plain lags; for 40-sample targets lags
// below the plain ones continue into the cross-faded vectors.
ExpandedWindow WindowAround(int best, int halfSize, int range, bool augmented) {
  ExpandedWindow w;
  w.plainFrom = best - kExpandedWindow / 2;
  w.plainTo = w.plainFrom + kExpandedWindow;
  int firstAugmented = halfSize - kAugmentedCount;
  if (!augmented) {
    if (w.plainFrom < 0) {
      w.plainTo -= w.plainFrom;
      w.plainFrom = 0;
    }
    if (w.plainTo > range) {
      w.plainFrom -= w.plainTo - range;
      w.plainTo = range;
    }
  } else if (w.plainFrom < 0) {
    w.augmentedLow = kSubblockLength + w.plainFrom;
    w.augmentedHigh = kAugmentedHigh;
    w.plainFrom = 0;
  } else if (best < firstAugmented) {
    if (w.plainTo > range) {
      w.plainFrom -= w.plainTo - range;
      w.plainTo = range;
    }
  } else if (w.plainFrom < firstAugmented) {
    // The winner was cross-faded: all cross-faded lags, then plain ones.
    w.augmentedLow = kAugmentedLow;
    w.augmentedHigh = kAugmentedHigh;
    w.plainFrom = 0;
    w.plainTo = kAugmentedLow - 1 + kExpandedWindow - kAugmentedHigh;
  } else {
    w.augmentedLow = kAugmentedLow + w.plainFrom - firstAugmented;
    w.augmentedHigh = kAugmentedHigh;
    w.plainFrom = 0;
    w.plainTo = kExpandedWindow - (w.augmentedHigh - w.augmentedLow + 1);
  }
  return w;
}

// The codebook of one target in the weighted domain: the memory and the
// target run through the weighting filter together (from rest), the memory
// part expanded, and the energies of the plain vectors the search visits.
class WeightedCodebook {
 public:
  WeightedCodebook(const float* memory, int memoryLength, const float* target, int length, const LpcFilter weighting,
                   int searchedLags)
      : memoryLength_(memoryLength),
        length_(length),
        halfSize_(memoryLength - length + 1 + (length == kSubblockLength ? kAugmentedCount : 0)) {
    float* weighted = weightedHistory_ + kLpcOrder;
    std::copy(memory, memory + memoryLength, weighted);
    std::copy(target, target + length, weighted + memoryLength);
    AllPoleFilter(weighted, memoryLength + length, weighting);
    ExpandMemory(weighted, memoryLength, 0, memoryLength, expanded_);

    float energy[kMaxCodebookSize];
    SlidingEnergies(PlainEnd(), length, searchedLags, energy);
    SlidingEnergies(ExpandedEnd(), length, searchedLags, energy + halfSize_);
    for (int n = 0; n < searchedLags; ++n) {
      inverseEnergy_[n] = InverseEnergy(energy[n]);
      inverseEnergy_[halfSize_ + n] = InverseEnergy(energy[halfSize_ + n]);
    }
  }

  const float* Target() const { return Weighted() + memoryLength_; }
  bool Augmented() const { return length_ == kSubblockLength; }

  // The best vector of one stage for `target`.
  Match Search(const float* target, int range, bool firstStage) const {
    Match best;
    SearchPlain(PlainEnd(), length_, 0, range, 0, target, inverseEnergy_, firstStage, best);
    if (Augmented()) SearchAugmented(PlainEnd(), kAugmentedLow, kAugmentedHigh, PlainCount(), target, firstStage, best);
    ExpandedWindow w = WindowAround(best.index, halfSize_, range, Augmented());
    SearchPlain(ExpandedEnd(), length_, w.plainFrom, w.plainTo, halfSize_, target, inverseEnergy_, firstStage, best);
    if (Augmented() && w.augmentedLow != 0) {
      SearchAugmented(ExpandedEnd(), w.augmentedLow, w.augmentedHigh, halfSize_ + PlainCount(), target, firstStage,
                      best);
    }
    return best;
  }

  void Vector(int index, float* vector) const { CodebookVector(Weighted(), memoryLength_, index, length_, vector); }

 private:
  const float* Weighted() const { return weightedHistory_ + kLpcOrder; }
  int PlainCount() const { return memoryLength_ - length_ + 1; }
  const float* PlainEnd() const { return Weighted() + memoryLength_; }
  const float* ExpandedEnd() const { return expanded_ + memoryLength_; }

  int memoryLength_;
  int length_;
  int halfSize_;
  // The memory and the target after the weighting filter, behind the
  // filter's initial state.
  float weightedHistory_[kLpcOrder + kCodebookMemory + kSubblockLength] = {};
  float expanded_[kCodebookMemory];
  float inverseEnergy_[kMaxCodebookSize] = {};
};

// Stage 1's gain scales the later ones, so raising it scales the coded
// energy by its square. It is raised level by level while the coded energy
// stays below the target's and the level reached stays below twice the gain
// the search chose.
int CorrectFirstGain(int index, float chosenGain, float codedEnergy, float targetEnergy) {
  int corrected = index;
  for (int i = index; i < 32; ++i) {
    float scaledEnergy = codedEnergy * kGainLevelsStage1[i] * kGainLevelsStage1[i];
    if (scaledEnergy < targetEnergy * chosenGain * chosenGain && kGainLevelsStage1[corrected] < 2.0 * chosenGain) {
      corrected = i;
    }
  }
  return corrected;
}

}  // namespace

void SearchCodebook(const float* memory, int memoryLength, const float* target, int length, const LpcFilter weighting,
                    int codingIndex, int* cbIndices, int* gainIndices) {
  const int* ranges = kPlainSearchRanges[codingIndex];
  WeightedCodebook codebook(memory, memoryLength, target, length, weighting, ranges[0]);
  float remaining[kSubblockLength];
  std::copy(codebook.Target(), codebook.Target() + length, remaining);
  float targetEnergy = Dot(remaining, remaining, length);

  float coded[kSubblockLength] = {};
  float gains[kCodebookStages];
  for (int stage = 0; stage < kCodebookStages; ++stage) {
    Match best = codebook.Search(remaining, ranges[stage], stage == 0);
    cbIndices[stage] = best.index;
    if (stage == 0) {
      float gain = std::min(std::max(best.gain, 0.0f), kMaxGain);
      gains[0] = QuantizeGain(gain, 1.0f, kGainLevelsStage1, 32, gainIndices[0]);
    } else if (stage == 1) {
      gains[1] = QuantizeGain(best.gain, std::fabs(gains[0]), kGainLevelsStage2, 16, gainIndices[1]);
    } else {
      gains[2] = QuantizeGain(best.gain, std::fabs(gains[1]), kGainLevelsStage3, 8, gainIndices[2]);
    }
    float vector[kSubblockLength];
    codebook.Vector(best.index, vector);
    for (int j = 0; j < length; ++j) {
      coded[j] += gains[stage] * vector[j];
      remaining[j] -= gains[stage] * vector[j];
    }
  }
  gainIndices[0] = CorrectFirstGain(gainIndices[0], gains[0], Dot(coded, coded, length), targetEnergy);
}

}  // namespace ilbc
