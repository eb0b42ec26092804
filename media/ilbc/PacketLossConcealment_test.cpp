#include "media/ilbc/PacketLossConcealment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kBlock = 240;

// A pulse train with a period of 50 samples.
ilbc::ConcealmentState VoicedState() {
  ilbc::ConcealmentState state;
  for (int i = 0; i < kBlock; ++i) state.lastResidual[i] = i % 50 == 0 ? 3000.0f : -60.0f;
  state.lastFilter[1] = -0.5f;
  return state;
}

double Rms(const float* samples) {
  double energy = 0;
  for (int i = 0; i < kBlock; ++i) energy += samples[i] * samples[i];
  return std::sqrt(energy / kBlock);
}

TEST(PacketLossConcealment, RepeatsAPeriodicExcitationAtItsPitch) {
  ilbc::ConcealmentState state = VoicedState();
  float residual[kBlock];
  ilbc::LpcFilter filter;
  // The estimate is off by two; the search around it finds 50, and two
  // periods are repeated at once.
  ilbc::ConcealFrame(state, 52, false, kBlock, residual, filter);
  EXPECT_EQ(50, state.lag);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(VoicedState().lastResidual[kBlock - 100 + i], residual[i]) << i;
  EXPECT_EQ(-0.5f, filter[1]);
}

TEST(PacketLossConcealment, ALongLossFadesOut) {
  ilbc::ConcealmentState state = VoicedState();
  float residual[kBlock];
  ilbc::LpcFilter filter;
  ilbc::ConcealFrame(state, 50, false, kBlock, residual, filter);
  double first = Rms(residual);
  for (int frame = 1; frame < 20; ++frame) ilbc::ConcealFrame(state, 50, true, kBlock, residual, filter);
  EXPECT_LT(Rms(residual), first / 100);
}

}  // namespace
