#pragma once
// The correlation measure of the pitch searches.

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

// The lag in first..last that maximises the measure between the `length`
// samples at `target` and those `lag` samples earlier; the smallest on ties.
inline int BestLag(const float* target, int length, int first, int last) {
  int best = first;
  float bestMeasure = PositiveCorrelationMeasure(target, target - first, length);
  for (int lag = first + 1; lag <= last; ++lag) {
    float measure = PositiveCorrelationMeasure(target, target - lag, length);
    if (measure > bestMeasure) {
      bestMeasure = measure;
      best = lag;
    }
  }
  return best;
}

}  // namespace ilbc
