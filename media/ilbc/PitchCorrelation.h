#pragma once
// The correlation measure of the pitch searches.

#include <algorithm>

namespace ilbc {

// (target . regressor)^2 / |regressor|^2 when the correlation is positive,
// else 0: how much of `target` a scaled copy of `regressor` explains.
inline float PositiveCorrelationMeasure(const float* target, const float* regressor, int length) {
  float cross = 0.0f;
  float energy = 0.0f;
  for (int i = 0; i < length; ++i) {
    cross += target[i] * regressor[i];
    energy += regressor[i] * regressor[i];
  }
  return cross > 0.0f ? cross * cross / energy : 0.0f;
}

// The measures for the `Lags` lags lag..lag+Lags-1, in that order. The sums
// run side by side (the earliest past sample first, so that they read
// consecutive samples), each in the same order as a single one would.
template <int Lags>
void PositiveCorrelationMeasures(const float* target, int length, int lag, float* measures) {
  float cross[Lags] = {};
  float energy[Lags] = {};
  const float* past = target - lag - (Lags - 1);
  for (int i = 0; i < length; ++i) {
    float t = target[i];
    for (int k = 0; k < Lags; ++k) {
      float p = past[i + k];
      cross[k] += t * p;
      energy[k] += p * p;
    }
  }
  for (int k = 0; k < Lags; ++k) {
    measures[Lags - 1 - k] = cross[k] > 0.0f ? cross[k] * cross[k] / energy[k] : 0.0f;
  }
}

// The lag in first..last that maximises the measure between the `length`
// samples at `target` and those `lag` samples earlier; the smallest on ties.
inline int BestLag(const float* target, int length, int first, int last) {
  constexpr int kGroup = 4;
  int best = first;
  float bestMeasure = 0.0f;
  for (int lag = first; lag <= last;) {
    float measures[kGroup];
    int count = last - lag + 1 >= kGroup ? kGroup : 1;
    if (count == kGroup) {
      PositiveCorrelationMeasures<kGroup>(target, length, lag, measures);
    } else {
      PositiveCorrelationMeasures<1>(target, length, lag, measures);
    }
    for (int k = 0; k < count; ++k, ++lag) {
      if (lag == first || measures[k] > bestMeasure) {
        bestMeasure = measures[k];
        best = lag;
      }
    }
  }
  return best;
}

}  // namespace ilbc
