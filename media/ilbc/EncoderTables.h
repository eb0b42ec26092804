#pragma once
// The numeric tables that only the encoder uses: its input high-pass filter
// and the windows of its LPC analysis. Like the shared tables they must hold
// these values exactly for the bitstream to match other encoders'.

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

// Second-order high-pass on the input speech (cut-off about 90 Hz):
// numerator b0..b2 and denominator 1, a1, a2.
extern const float kInputHighPassZeros[3];
extern const float kInputHighPassPoles[3];

// The LPC analysis looks at 240 samples: a symmetric Hann window centred on
// the second sub-block of a 30 ms frame, and an asymmetric one that rises
// over 220 samples and falls over the last 20, centred on the frame's last
// full sub-block without looking ahead.
constexpr int kLpcWindowLength = 240;
extern const float kLpcHannWindow[kLpcWindowLength];
extern const float kLpcAsymmetricWindow[kLpcWindowLength];

// Applied to the autocorrelation: a Gaussian lag window (60 Hz) that
// smooths the spectrum, and a white-noise floor 40 dB down on lag 0.
extern const float kLpcLagWindow[kLpcOrder + 1];

}  // namespace ilbc
