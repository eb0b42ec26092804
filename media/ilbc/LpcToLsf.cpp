#include "media/ilbc/LpcToLsf.h"

#include <cmath>

namespace ilbc {
namespace {

constexpr int kHalfOrder = kLpcOrder / 2;
constexpr float kTwoPi = 6.283185307f;
constexpr float kNoValueYet = 1.0e37f;
constexpr float kNyquist = 0.5f;  // cycles per sample

// The search walks the frequency axis in coarse steps until a polynomial
// changes sign, then goes back and walks on in steps half as long, three
// times over.
constexpr int kGridLevels = 4;
constexpr float kGridSteps[kGridLevels] = {0.00635f, 0.003175f, 0.0015875f, 0.00079375f};

// A(z) splits into the symmetric P(z) = A(z) + z^-11 A(1/z) and the
// antisymmetric Q(z) = A(z) - z^-11 A(1/z). Their zeros lie on the unit
// circle and interlace; the LSFs are their angles. With the trivial zeros
// (z = -1 of P, z = 1 of Q) divided out, each becomes a cosine series in the
// frequency f; CosineSeries holds its coefficients after the leading one.
struct CosineSeries {
  float c[kHalfOrder];
};

void SeriesOf(const LpcFilter a, CosineSeries& p, CosineSeries& q) {
  float pSum[kHalfOrder];
  float qDifference[kHalfOrder];
  for (int i = 0; i < kHalfOrder; ++i) {
    pSum[i] = -1.0f * (a[i + 1] + a[kLpcOrder - i]);
    qDifference[i] = a[kLpcOrder - i] - a[i + 1];
  }
  p.c[0] = -1.0f - pSum[0];
  q.c[0] = 1.0f - qDifference[0];
  for (int i = 1; i < kHalfOrder; ++i) {
    p.c[i] = -p.c[i - 1] - pSum[i];
    q.c[i] = q.c[i - 1] - qDifference[i];
  }
  p.c[kHalfOrder - 1] = p.c[kHalfOrder - 1] / 2;
  q.c[kHalfOrder - 1] = q.c[kHalfOrder - 1] / 2;
}

// cos(10 pi f) + c0 cos(8 pi f) + ... + c3 cos(2 pi f) + c4, up to a factor,
// by the Chebyshev recursion in x = cos(2 pi f).
float Evaluate(const CosineSeries& series, float f) {
  float x = static_cast<float>(std::cos(static_cast<double>(f * kTwoPi)));
  float t1 = 2.0f * x + series.c[0];
  float t2 = 2.0f * x * t1 - 1.0f + series.c[1];
  float t3 = 2.0f * x * t2 - t1 + series.c[2];
  float t4 = 2.0f * x * t3 - t2 + series.c[3];
  return x * t4 - t3 + series.c[4];
}

}  // namespace

void LpcToLsf(const LpcFilter a, float* lsf) {
  CosineSeries p;
  CosineSeries q;
  SeriesOf(a, p, q);

  // The value of each polynomial at the last grid point before f, and the
  // coarse grid point where the last sign change showed: the next root's
  // search starts there.
  float previousP = kNoValueYet;
  float previousQ = kNoValueYet;
  float f = 0.0f;
  float coarseCrossing = 0.0f;
  for (int root = 0; root < kLpcOrder; ++root) {
    bool even = root % 2 == 0;
    const CosineSeries& series = even ? p : q;
    float& previous = even ? previousP : previousQ;
    int level = 0;
    float step = kGridSteps[0];
    while (level < kGridLevels) {
      float value = Evaluate(series, f);
      bool crossed = value * previous <= 0.0f || f >= kNyquist;
      if (!crossed) {
        previous = value;
        f += step;
      } else if (level < kGridLevels - 1) {
        if (level == 0) coarseCrossing = f;
        ++level;
        step = kGridSteps[level];
        f -= step;
      } else {
        // The nearer of the two finest grid points that bracket the root.
        lsf[root] = std::fabs(value) >= std::fabs(previous) ? f - step : f;
        previous = previous >= 0.0f ? -kNoValueYet : kNoValueYet;
        f = coarseCrossing;
        level = kGridLevels;
      }
    }
  }
  for (int i = 0; i < kLpcOrder; ++i) lsf[i] = lsf[i] * kTwoPi;
}

}  // namespace ilbc
