#include "media/ilbc/LsfCoding.h"

#include <cmath>

#include "media/ilbc/IlbcTables.h"

namespace ilbc {
namespace {

constexpr float kMinimumGap = 0.039f;  // about 50 Hz
constexpr float kHalfGap = 0.0195f;
constexpr float kLowest = 0.01f;
constexpr float kHighest = 3.14f;

// Radians to cycles per sample and back, as separate steps: the range check
// works on the fraction of the sampling rate.
constexpr float kRadiansToCycles = 0.159154943f;
constexpr float kCyclesToRadians = 6.283185307f;

constexpr int kHalfOrder = kLpcOrder / 2;

// Sub-block weights of the first LSF vector of each interpolation pair. In
// 30 ms frames sub-block 0 lies between the previous frame's last vector and
// this frame's first; the others between this frame's first and second.
constexpr float kWeights30Ms[6] = {1.0f / 2.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f, 0.0f};
// In 20 ms frames every sub-block lies between the previous vector and this one.
constexpr float kWeights20Ms[4] = {3.0f / 4.0f, 2.0f / 4.0f, 1.0f / 4.0f, 0.0f};

template <int Rows, int Columns>
void CopyRow(const float (&table)[Rows][Columns], int index, float* out) {
  for (int j = 0; j < Columns; ++j) out[j] = table[index][j];
}

}  // namespace

void DequantizeLsf(const int* indices, int sets, float* lsf) {
  for (int set = 0; set < sets; ++set) {
    const int* split = indices + set * kLsfSplits;
    float* vector = lsf + set * kLpcOrder;
    CopyRow(kLsfSplit1, split[0], vector);
    CopyRow(kLsfSplit2, split[1], vector + 3);
    CopyRow(kLsfSplit3, split[2], vector + 6);
  }
}

void StabilizeLsf(float* lsf, int sets) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int set = 0; set < sets; ++set) {
      float* v = lsf + set * kLpcOrder;
      for (int k = 0; k < kLpcOrder - 1; ++k) {
        if (v[k + 1] - v[k] < kMinimumGap) {
          if (v[k + 1] < v[k]) {
            v[k + 1] = v[k] + kHalfGap;
            v[k] = v[k + 1] - kHalfGap;
          } else {
            v[k] -= kHalfGap;
            v[k + 1] += kHalfGap;
          }
        }
        if (v[k] < kLowest) v[k] = kLowest;
        if (v[k] > kHighest) v[k] = kHighest;
      }
    }
  }
}

void InterpolateLsf(const float* from, const float* to, float weight, float* out) {
  float otherWeight = 1.0f - weight;
  for (int i = 0; i < kLpcOrder; ++i) out[i] = weight * from[i] + otherWeight * to[i];
}

void LsfToLpc(const float* lsf, LpcFilter lpc) {
  float f[kLpcOrder];
  for (int i = 0; i < kLpcOrder; ++i) f[i] = lsf[i] * kRadiansToCycles;
  // A vector that leaves the band is replaced by evenly spaced frequencies.
  if (f[0] <= 0.0f || f[kLpcOrder - 1] >= 0.5f) {
    if (f[0] <= 0.0f) f[0] = 0.022f;
    if (f[kLpcOrder - 1] >= 0.5f) f[kLpcOrder - 1] = 0.499f;
    float step = (f[kLpcOrder - 1] - f[0]) / static_cast<float>(kLpcOrder - 1);
    for (int i = 1; i < kLpcOrder; ++i) f[i] = f[i - 1] + step;
  }

  // A(z) = (P(z) + Q(z)) / 2 with P(z) = (1 + z^-1) * prod(1 - 2 cos(w_even) z^-1 + z^-2)
  // and Q(z) = (1 - z^-1) * prod(1 - 2 cos(w_odd) z^-1 + z^-2). Their
  // coefficients come out of running (1 +- z^-1) / 4 through cascades of the
  // second-order sections, one output per coefficient.
  float cosEven[kHalfOrder];
  float cosOdd[kHalfOrder];
  for (int i = 0; i < kHalfOrder; ++i) {
    cosEven[i] = static_cast<float>(std::cos(static_cast<double>(kCyclesToRadians * f[2 * i])));
    cosOdd[i] = static_cast<float>(std::cos(static_cast<double>(kCyclesToRadians * f[2 * i + 1])));
  }
  float sumDelay1[kHalfOrder] = {};
  float sumDelay2[kHalfOrder] = {};
  float differenceDelay1[kHalfOrder] = {};
  float differenceDelay2[kHalfOrder] = {};
  for (int t = 0; t <= kLpcOrder; ++t) {
    float sum = t <= 1 ? 0.25f : 0.0f;
    float difference = t == 0 ? 0.25f : (t == 1 ? -0.25f : 0.0f);
    for (int i = 0; i < kHalfOrder; ++i) {
      float nextSum = sum - 2 * cosEven[i] * sumDelay1[i] + sumDelay2[i];
      sumDelay2[i] = sumDelay1[i];
      sumDelay1[i] = sum;
      sum = nextSum;
      float nextDifference = difference - 2 * cosOdd[i] * differenceDelay1[i] + differenceDelay2[i];
      differenceDelay2[i] = differenceDelay1[i];
      differenceDelay1[i] = difference;
      difference = nextDifference;
    }
    if (t > 0) lpc[t] = 2 * (sum + difference);
  }
  lpc[0] = 1.0f;
}

void SubblockFiltersFromLsf(const float* previousLsf, const float* lsf, const FrameMode& mode, LpcFilter* filters) {
  float interpolated[kLpcOrder];
  if (mode.lsfSets == 2) {
    const float* second = lsf + kLpcOrder;
    for (int s = 0; s < mode.subblocks; ++s) {
      if (s == 0) {
        InterpolateLsf(previousLsf, lsf, kWeights30Ms[s], interpolated);
      } else {
        InterpolateLsf(lsf, second, kWeights30Ms[s], interpolated);
      }
      LsfToLpc(interpolated, filters[s]);
    }
  } else {
    for (int s = 0; s < mode.subblocks; ++s) {
      InterpolateLsf(previousLsf, lsf, kWeights20Ms[s], interpolated);
      LsfToLpc(interpolated, filters[s]);
    }
  }
}

}  // namespace ilbc
