// The coefficients of a TREND's series from its CROSS= symbols, as both run paths read them
// through their value readers: listed symbols in series order, 1 for a series without one, and
// the last missing one reported by its place in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/trend_loading.h"
#include "runtime/missing.h"

namespace {

// A reader over plain values: a "symbol" is the address of its value.
double* itself(double* value) { return value; }

TEST(SspTrendLoadingTest, CrossValuesFillEverySeries) {
  double given[3] = {0.5, kRtMissing, -2.0};
  double* symbols[3] = {&given[0], &given[1], &given[2]};
  const struct {
    int32_t count, series;
    std::vector<double> values;  // kRtMissing where the symbol's value is missing
    int32_t lastMissing;
  } cases[] = {
      {0, 0, {1.0}, 0},                    // no series count: one series, no symbol
      {0, 2, {1.0, 1.0}, 0},               // no symbols: every series 1
      {1, 3, {0.5, 1.0, 1.0}, 0},          // the series past the list keep 1
      {3, 3, {0.5, kRtMissing, -2.0}, 2},  // every value copied, the missing one named
      {3, 1, {0.5}, 0},                    // only the series' symbols are read
  };
  for (const auto& c : cases) {
    const std::string at =
        std::to_string(c.count) + " symbols, " + std::to_string(c.series) + " series";
    std::vector<double> out(c.values.size() + 1, -7.0);
    EXPECT_EQ(ssm::sspTrendCrossValues(symbols, c.count, c.series, out.data(), itself),
              c.lastMissing)
        << at;
    for (size_t k = 0; k < c.values.size(); ++k) {
      if (rtIsMissing(c.values[k]))
        EXPECT_TRUE(rtIsMissing(out[k])) << at << ", series " << k;
      else
        EXPECT_EQ(out[k], c.values[k]) << at << ", series " << k;
    }
    EXPECT_EQ(out.back(), -7.0) << at << ": nothing past the series";
  }
}

const ssm::SspTrendArmaTerm* onlyTerm(const void* user, int32_t series) {
  return series == 0 ? static_cast<const ssm::SspTrendArmaTerm*>(user) : nullptr;
}

// The diffuse units of a TREND in A (4 states by 3 columns) from state 1 and column 0: a random
// walk of two series has a unit per state, none when its statement gives initial variances; an
// ARIMA-type series of 3 states (d = 1, not kept apart) has a unit on each state, given initial
// variances or not.
TEST(SspTrendLoadingTest, DiffuseUnitsAreLeftOutForGivenInitialVariancesButForTheArimaType) {
  ssm::SspTrendArmaTerm term{};
  term.d = 1;
  term.stateSpan = 3;
  struct Case {
    const char* what;
    int32_t kind, series, per;
    bool given;
    std::vector<int32_t> units;  // the state of the unit in column 0, 1, ...
  };
  const Case cases[] = {
      {"a random walk", ssm::kSspTrendRandomWalk, 2, 1, false, {1, 2}},
      {"a random walk with initial variances", ssm::kSspTrendRandomWalk, 2, 1, true, {}},
      {"an ARIMA-type series", ssm::kSspTrendArma, 1, 3, false, {1, 2, 3}},
      {"an ARIMA-type series with initial variances", ssm::kSspTrendArma, 1, 3, true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    ssm::SspTrendDiffuseShape shape;
    shape.kind = c.kind;
    shape.seriesCount = c.series;
    shape.statesPerSeries = c.per;
    shape.diffuseCount = 3;
    shape.initialVariancesGiven = c.given;
    shape.armaTerm = onlyTerm;
    shape.user = &term;
    std::vector<double> a(12, 0.0);
    EXPECT_EQ(ssm::sspTrendLoadingUnits(shape, {a.data(), 3, 4}, 1, 0),
              static_cast<int32_t>(c.units.size()))
        << c.what;
    std::vector<double> expected(12, 0.0);
    for (size_t k = 0; k < c.units.size(); ++k) expected[c.units[k] * 3 + k] = 1.0;
    EXPECT_EQ(a, expected) << c.what;
  }
}

}  // namespace
