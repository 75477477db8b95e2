// The run's deadline reaches into a pass: a filter or smoother pass of a large state that is
// still running when the time is past gives up early with its own status, and a deadline that
// is not reached, or none (the clock's zero of a zero-filled record, or its largest time),
// changes nothing, bit for bit.
#include "statespace/pass_deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "host/host_fixture.h"
#include "statespace/test_models.h"

namespace {

using Clock = std::chrono::steady_clock;
using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

class PassDeadlineTest : public HostTest {};

constexpr int32_t kLength = 1500;

std::vector<double> seasonalSeries(int32_t length, int32_t period) {
  std::vector<double> y;
  for (int32_t t = 0; t < length; ++t)
    y.push_back(5.0 + 0.001 * t + 0.3 * std::sin(2.0 * std::numbers::pi * t / period) +
                0.2 * double((t * 7919) % 101) / 101.0);
  return y;
}

// 65 states: enough work per step that the pass reads the clock every few hundred steps.
Model largeModel() {
  return ssntest::basicStructural(64, ssntest::Season::Trigonometric, 1.0, 0.5, 0.1, 0.2);
}

// Without the output hooks a likelihood-only pass may take the steady state.
void withoutHooks(FilterHarness& run) {
  run.run.preStep = nullptr;
  run.run.predictionOutput = nullptr;
  run.run.endOfData = nullptr;
}

TEST_F(PassDeadlineTest, AFilterPassPastItsDeadlineStopsEarly) {
  struct Case {
    const char* name;
    Model model;
    std::vector<double> y;
    int32_t mode;
    int32_t gradient;
    bool steady;  // the pass spends most of its steps in the steady state's own loop
  };
  const Case cases[] = {
      {"steady state, 13 states",
       ssntest::basicStructural(12, ssntest::Season::Trigonometric, 1.3e-3, 7e-4, 1e-6, 6.4e-5),
       seasonalSeries(40000, 12), kWorkspaceLikelihood, 0, true},
      {"general steps with derivatives, 65 states", largeModel(), seasonalSeries(kLength, 64),
       kWorkspaceStates, 1, false},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.mode = c.mode;
    options.gradient = c.gradient;
    const auto n = static_cast<int64_t>(c.y.size());
    FilterHarness unbounded(services_, c.model, c.y, options);
    ASSERT_EQ(unbounded.allocStatus(), kSsnOk);
    withoutHooks(unbounded);
    ASSERT_EQ(unbounded.filter(), kSsnOk);
    EXPECT_EQ(unbounded.workspace()->observationSlots, n) << c.name;
    if (c.steady) {
      EXPECT_GT(unbounded.workspace()->steadySteps, n * 9 / 10) << c.name;
    }

    FilterHarness late(services_, c.model, c.y, options);
    ASSERT_EQ(late.allocStatus(), kSsnOk);
    withoutHooks(late);
    late.run.deadline = Clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(late.filter(), kSsnPastDeadline) << c.name;
    // It stopped within the first reads of the clock, not at the end of the data.
    EXPECT_LT(late.workspace()->observationSlots, n / 2) << c.name;

    const Clock::time_point unlimited[] = {Clock::time_point{},
                                           Clock::now() + std::chrono::hours(1)};
    for (const Clock::time_point deadline : unlimited) {
      FilterHarness timed(services_, c.model, c.y, options);
      ASSERT_EQ(timed.allocStatus(), kSsnOk);
      withoutHooks(timed);
      timed.run.deadline = deadline;
      ASSERT_EQ(timed.filter(), kSsnOk);
      EXPECT_EQ(timed.deviance(), unbounded.deviance()) << c.name;
      EXPECT_EQ(timed.gradient(), unbounded.gradient()) << c.name;
    }
  }
}

TEST_F(PassDeadlineTest, ASmootherPassPastItsDeadlineStopsEarly) {
  const std::vector<double> y = seasonalSeries(kLength, 64);
  RunOptions options;
  options.mode = kWorkspaceStates;
  FilterHarness run(services_, largeModel(), y, options);
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);
  // The smoothed states handed out, one per time point the pass reached.
  const auto reached = [&run] {
    return std::count_if(run.smoothedX.begin(), run.smoothedX.end(),
                         [](const std::vector<double>& x) { return !x.empty(); });
  };
  run.run.smoothedState = 1;
  run.run.deadline = Clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(run.smooth(), kSsnPastDeadline);
  EXPECT_LT(reached(), kLength / 2);

  run.run.deadline = Clock::time_point{};
  EXPECT_EQ(run.smooth(), kSsnOk);
  EXPECT_EQ(reached(), kLength);
}

// A tiny state reads the clock only after millions of steps: a pass over a few thousand
// values never looks, whatever the deadline (its steps cost less than reading the clock).
TEST_F(PassDeadlineTest, ATinyStateNeverReadsTheClockOnAShortPass) {
  PassDeadline deadline(Clock::now() - std::chrono::seconds(1), PassDeadline::stepWork(1, 1, 0));
  for (int32_t t = 0; t < 100000; ++t) ASSERT_FALSE(deadline.passedAfterStep());
  PassDeadline large(Clock::now() - std::chrono::seconds(1), PassDeadline::stepWork(1000, 1000, 6));
  EXPECT_TRUE(large.passedAfterStep());  // 8e6 units: a read at every step
  EXPECT_TRUE(large.passed());
}

}  // namespace
