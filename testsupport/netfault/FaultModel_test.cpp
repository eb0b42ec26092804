#include "testsupport/netfault/FaultModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST(FaultModel, HoldsAroundTheDelayWithTheJittersSpreadAndReordersOnlyWithJitter) {
  struct Case {
    double delayMs, jitterMs;
    double spacingMs;         // between the packets' arrivals
    double leastReordered;    // share of neighbours that change places
    double mostReordered;
  };
  // A call's media come about 60 ms apart: a spread of 30 ms moves about
  // one packet in twelve behind its successor.
  const Case cases[] = {{200, 0, 20, 0, 0}, {200, 20, 60, 0.01, 0.03}, {50, 30, 60, 0.05, 0.11},
                        {10, 30, 20, 0.1, 0.4}};
  for (const Case& c : cases) {
    fault_model model = Model({c.delayMs, c.jitterMs, 0, 0, 0, 0});
    std::vector<double> holds, releases;
    for (int packet = 0; packet < 20000; ++packet) {
      holds.push_back(fault_model_hold_ms(&model));
      releases.push_back(packet * c.spacingMs + holds.back());
    }
    double sum = 0, squares = 0;
    for (double hold : holds) {
      sum += hold;
      squares += hold * hold;
    }
    const double mean = sum / holds.size();
    const double spread = std::sqrt(squares / holds.size() - mean * mean);
    int reordered = 0;
    for (size_t index = 1; index < releases.size(); ++index) reordered += releases[index] < releases[index - 1];
    const double share = static_cast<double>(reordered) / (releases.size() - 1);
    EXPECT_GE(*std::min_element(holds.begin(), holds.end()), 0) << c.delayMs << " +/- " << c.jitterMs;
    if (c.delayMs >= 3 * c.jitterMs) {
      EXPECT_NEAR(mean, c.delayMs, 0.05 * c.jitterMs + 1e-9) << c.delayMs << " +/- " << c.jitterMs;
      EXPECT_NEAR(spread, c.jitterMs, 0.05 * c.jitterMs + 1e-6) << c.delayMs << " +/- " << c.jitterMs;
    }
    EXPECT_GE(share, c.leastReordered) << c.delayMs << " +/- " << c.jitterMs;
    EXPECT_LE(share, c.mostReordered) << c.delayMs << " +/- " << c.jitterMs;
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
