#include "media/ilbc/CodebookVectors.h"

#include <cmath>

#include "media/ilbc/IlbcTables.h"

namespace ilbc {
namespace {

constexpr int kAugmentedVectors = kSubblockLength / 2;
constexpr int kCrossFadeLength = 5;
constexpr int kFilterCentre = kExpansionFilterLength / 2;

int PlainVectors(int memoryLength, int length) { return memoryLength - length + 1; }

int HalfSize(int memoryLength, int length) {
  return PlainVectors(memoryLength, length) + (length == kSubblockLength ? kAugmentedVectors : 0);
}

// `source` holds valid samples at lag..memoryLength-1 from its end.
void CopyAtLag(const float* source, int memoryLength, int lag, int length, float* vector) {
  for (int j = 0; j < length; ++j) vector[j] = source[memoryLength - lag + j];
}

// The last lag/2 samples repeated, with the seam at lag/2 cross-faded into
// the samples one full `lag` back.
void CopyInterpolated(const float* source, int memoryLength, int lag, int length, float* vector) {
  int high = lag / 2;
  int low = high - kCrossFadeLength;
  for (int j = 0; j < low; ++j) vector[j] = source[memoryLength - high + j];
  float weight = 0.0f;
  for (int j = low; j < high; ++j) {
    vector[j] = (1.0f - weight) * source[memoryLength - high + j] + weight * source[memoryLength - lag + j];
    weight += 1.0f / kCrossFadeLength;
  }
  for (int j = high; j < length; ++j) vector[j] = source[memoryLength - lag + j];
}

}  // namespace

void ExpandMemory(const float* memory, int memoryLength, int from, int to, float* expanded) {
  for (int m = from; m < to; ++m) {
    float value = 0.0f;
    for (int j = 0; j < kExpansionFilterLength; ++j) {
      int source = m - (kFilterCentre - 1) + j;
      float sample = source >= 0 && source < memoryLength ? memory[source] : 0.0f;
      value += sample * kExpansionFilter[kExpansionFilterLength - 1 - j];
    }
    expanded[m] = value;
  }
}

void CodebookVector(const float* memory, int memoryLength, int index, int length, float* vector) {
  int plain = PlainVectors(memoryLength, length);
  int half = HalfSize(memoryLength, length);
  bool expandedHalf = index >= half;
  int local = expandedHalf ? index - half : index;
  bool interpolated = local >= plain;
  // Past the plain vectors of a half the lag grows by two per index.
  int lag = interpolated ? 2 * (local - plain) + length : local + length;
  if (index < 0 || lag > memoryLength) {
    for (int j = 0; j < length; ++j) vector[j] = 0.0f;
    return;
  }
  const float* source = memory;
  float expanded[kCodebookMemory];
  if (expandedHalf) {
    int from = memoryLength - lag;
    ExpandMemory(memory, memoryLength, from, interpolated ? memoryLength : from + length, expanded);
    source = expanded;
  }
  if (interpolated) {
    CopyInterpolated(source, memoryLength, lag, length, vector);
  } else {
    CopyAtLag(source, memoryLength, lag, length, vector);
  }
}

void DequantizeGains(const int* gainIndices, float* gains) {
  gains[0] = kGainLevelsStage1[gainIndices[0]];
  float scale = std::fabs(gains[0]) < 0.1 ? 0.1f : std::fabs(gains[0]);
  gains[1] = scale * kGainLevelsStage2[gainIndices[1]];
  scale = std::fabs(gains[1]) < 0.1 ? 0.1f : std::fabs(gains[1]);
  gains[2] = scale * kGainLevelsStage3[gainIndices[2]];
}

void ConstructExcitation(const int* cbIndices, const int* gainIndices, const float* memory, int memoryLength,
                         int length, float* excitation) {
  float gains[kCodebookStages];
  DequantizeGains(gainIndices, gains);
  float vector[kSubblockLength];
  CodebookVector(memory, memoryLength, cbIndices[0], length, vector);
  for (int j = 0; j < length; ++j) excitation[j] = gains[0] * vector[j];
  for (int stage = 1; stage < kCodebookStages; ++stage) {
    CodebookVector(memory, memoryLength, cbIndices[stage], length, vector);
    for (int j = 0; j < length; ++j) excitation[j] += gains[stage] * vector[j];
  }
}

}  // namespace ilbc
