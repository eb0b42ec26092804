#include "testsupport/netfault/FaultModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPackets = 200000;

fault_model Model(const fault_settings& settings, uint64_t seed = 7) {
  fault_model model{};
  fault_model_init(&model, &settings, seed);
  return model;
}

// The share of packets lost, and the mean length of a run of losses.
struct LossFigures {
  double share;
  double meanRun;
};

LossFigures Losses(fault_model model) {
  int lost = 0, runs = 0;
  bool previous = false;
  for (int packet = 0; packet < kPackets; ++packet) {
    const bool loses = fault_model_loses(&model) != 0;
    lost += loses;
    runs += loses && !previous;
    previous = loses;
  }
  return {static_cast<double>(lost) / kPackets, runs ? static_cast<double>(lost) / runs : 0};
}

TEST(FaultModel, LosesAtTheChainsStationaryRateInRunsOfItsBadStatesLength) {
  struct Case {
    const char* name;
    fault_settings settings;
    double share;
    double meanRun;
  };
  // A bad state that loses everything: its share of packets is
  // enter / (enter + leave), and a run of losses lasts 1 / leave packets.
  const Case cases[] = {
      {"no fault", {0, 0, 0, 0, 0, 0}, 0, 0},
      {"random 5 %", {0, 0, 0, 0, 0.05, 0}, 0.05, 1 / 0.95},
      {"bursts of 8", {0, 0, 0.005, 0.125, 0, 1}, 0.005 / 0.13, 8},
      {"bursts in a lossy good state", {0, 0, 0.01, 0.25, 0.01, 0.5}, (0.01 * 0.25 + 0.5 * 0.01) / 0.26, 0},
  };
  for (const Case& c : cases) {
    const LossFigures figures = Losses(Model(c.settings));
    EXPECT_NEAR(figures.share, c.share, 0.1 * c.share + 1e-9) << c.name;
    if (c.meanRun > 0) {
      EXPECT_NEAR(figures.meanRun, c.meanRun, 0.1 * c.meanRun) << c.name;
    }
  }
}

TEST(FaultModel, HoldsWithinTheJitterAroundTheDelayAndReordersOnlyWithJitter) {
  struct Case {
    double delayMs, jitterMs;
    bool reorders;
  };
  // Packets 20 ms apart, as a call's media come.
  const double spacingMs = 20;
  for (const Case& c : {Case{200, 0, false}, Case{50, 30, true}, Case{10, 30, true}}) {
    fault_model model = Model({c.delayMs, c.jitterMs, 0, 0, 0, 0});
    std::vector<double> releases;
    double lowest = 1e9, highest = -1, sum = 0;
    for (int packet = 0; packet < 10000; ++packet) {
      const double hold = fault_model_hold_ms(&model);
      lowest = std::min(lowest, hold);
      highest = std::max(highest, hold);
      sum += hold;
      releases.push_back(packet * spacingMs + hold);
    }
    const double floor = std::max(0.0, c.delayMs - c.jitterMs);
    EXPECT_GE(lowest, floor) << c.delayMs << " +/- " << c.jitterMs;
    EXPECT_LE(highest, c.delayMs + c.jitterMs);
    EXPECT_LT(highest - lowest, 2 * c.jitterMs + 1e-9);
    if (c.jitterMs > 0 && floor > 0) {
      EXPECT_GT(highest - lowest, 1.8 * c.jitterMs);
      EXPECT_NEAR(sum / releases.size(), c.delayMs, 0.05 * c.jitterMs);
    }
    EXPECT_EQ(!std::is_sorted(releases.begin(), releases.end()), c.reorders) << c.delayMs << " +/- " << c.jitterMs;
  }
}

TEST(FaultModel, RepeatsItsDrawsForTheSameSeedOnly) {
  const fault_settings settings = {50, 30, 0.02, 0.2, 0.01, 0.8};
  const auto draws = [&settings](uint64_t seed) {
    fault_model model = Model(settings, seed);
    std::vector<double> values;
    for (int packet = 0; packet < 100; ++packet) {
      values.push_back(fault_model_loses(&model));
      values.push_back(fault_model_hold_ms(&model));
    }
    return values;
  };
  EXPECT_EQ(draws(3), draws(3));
  EXPECT_NE(draws(3), draws(4));
}

}  // namespace
