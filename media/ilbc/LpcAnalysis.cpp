#include "media/ilbc/LpcAnalysis.h"

#include <algorithm>

#include "media/ilbc/EncoderFilters.h"
#include "media/ilbc/EncoderTables.h"
#include "media/ilbc/LpcToLsf.h"

namespace ilbc {
namespace {

// Keeps the LPC filter's poles clear of the unit circle before the LSFs are
// taken from it.
constexpr float kAnalysisBandwidth = 0.9025f;
// Below this the windowed speech counts as silence and gets a flat filter.
constexpr float kSilentEnergy = 2.220446049250313e-16f;

void Autocorrelation(const float* x, int length, float* r) {
  for (int lag = 0; lag <= kLpcOrder; ++lag) {
    float sum = 0.0f;
    for (int n = 0; n < length - lag; ++n) sum += x[n] * x[n + lag];
    r[lag] = sum;
  }
}

// Levinson-Durbin recursion: the predictor whose autocorrelation matches r.
void LevinsonDurbin(const float* r, LpcFilter a) {
  a[0] = 1.0f;
  if (r[0] < kSilentEnergy) {
    std::fill(a + 1, a + kLpcOrder + 1, 0.0f);
    return;
  }
  a[1] = -r[1] / r[0];
  float error = r[0] + r[1] * a[1];
  for (int m = 1; m < kLpcOrder; ++m) {
    float sum = r[m + 1];
    for (int i = 0; i < m; ++i) sum += a[i + 1] * r[m - i];
    float reflection = -sum / error;
    error += reflection * sum;
    for (int i = 0; i < (m + 1) / 2; ++i) {
      float low = a[i + 1] + reflection * a[m - i];
      a[m - i] += reflection * a[i + 1];
      a[i + 1] = low;
    }
    a[m + 1] = reflection;
  }
}

void WindowedLsf(const float* speech, const float* window, float* lsf) {
  float windowed[kLpcWindowLength];
  for (int i = 0; i < kLpcWindowLength; ++i) windowed[i] = window[i] * speech[i];
  float r[kLpcOrder + 1];
  Autocorrelation(windowed, kLpcWindowLength, r);
  for (int i = 0; i <= kLpcOrder; ++i) r[i] *= kLpcLagWindow[i];
  LpcFilter lpc;
  LevinsonDurbin(r, lpc);
  LpcFilter expanded;
  BandwidthExpand(lpc, kAnalysisBandwidth, expanded);
  LpcToLsf(expanded, lsf);
}

}  // namespace

void AnalyzeFrame(LpcAnalysisState& state, const float* frame, const FrameMode& mode, float* lsf) {
  constexpr int kBufferLength = kLpcLookback + kMaxBlockLength;
  float* speech = state.speech;
  std::copy(frame, frame + mode.blockLength, speech + kBufferLength - mode.blockLength);
  if (mode.lsfSets == 2) {
    WindowedLsf(speech, kLpcHannWindow, lsf);
    lsf += kLpcOrder;
  }
  WindowedLsf(speech + kLpcLookback, kLpcAsymmetricWindow, lsf);
  std::copy(speech + mode.blockLength, speech + kBufferLength, speech);
}

}  // namespace ilbc
