// The final-state record of a fitted UCM: forecasting from it by the model's transition alone
// (written out below from the components' definitions, x(t+1) = T x(t), P(t+1) = T P T' + Q,
// y = Z x with variance Z P Z' + the irregular variance) gives the forecasts and variances of
// the engine's own forecast run at the same values; the snapshot copies the transforms and
// the input tails that later differencing needs.
#include "engines/ucm/score_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/ucm_options.h"
#include "runtime/missing.h"
#include "ucm_model_fixture.h"

namespace {

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

using Matrix = std::vector<std::vector<double>>;

Matrix unpack(const double* packed, int32_t a) {
  Matrix P(size_t(a), std::vector<double>(size_t(a), 0.0));
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j <= i; ++j) P[i][j] = P[j][i] = packed[int64_t{i} * (i + 1) / 2 + j];
  return P;
}

struct Case {
  const char* name;
  const char* file;
  bool logged;
  const char* body;
  int32_t season;    // dummy season length, 0 without
  double irregular;  // variances as the spec gives them
  double level, slope, seasonVariance;
};

class UcmScoreSnapshotTest : public ucmtest::ModelTest,
                             public ::testing::WithParamInterface<Case> {};
class UcmSnapshotTest : public ucmtest::ModelTest {};

TEST_P(UcmScoreSnapshotTest, TransitionFromTheFinalStateReproducesTheForecasts) {
  const Case& c = GetParam();
  const std::vector<double> y = test_support::exampleSeries(c.file, c.logged);
  UcmDescription* d = describe(spec(c.body));
  ASSERT_NE(d, nullptr);
  const int32_t n = static_cast<int32_t>(y.size());
  constexpr int32_t kLead = 24;
  UcmStateSpace* s = buildForValues(d, y);
  ASSERT_NE(s, nullptr);
  const WorkModel& m = s->model;
  const int32_t levelAt = m.level.stateIndex, slopeAt = m.slope.stateIndex;
  const int32_t seasonAt = c.season > 0 ? m.seasons[0].stateIndex : -1;

  std::vector<double> rows(size_t(n + kLead), 0.0);
  UcmSpan span{};
  span.n = span.extendedLength = n;
  span.lead = kLead;
  span.y = span.extendedY = y.data();
  span.designRows = span.extendedDesignRows = rows.data();
  UcmScoreState state{};
  ASSERT_EQ(ucmNewScoreWork(span, *d, pool_, &state), 0);
  EXPECT_EQ(span.lead, kLead);
  EXPECT_EQ(state.diffuseFlag, 0);
  EXPECT_EQ(state.b, 0);
  const int32_t a = state.a;
  ASSERT_EQ(a, 2 + (c.season > 0 ? c.season - 1 : 0));
  EXPECT_EQ(state.c, a + a * (a + 1) / 2);
  EXPECT_EQ(state.observations, n);

  UcmForecast f{};
  ASSERT_EQ(ucmEngineForecast(span, *d, pool_, 0.05, &f), 0);

  // T: level += slope; slope stays; the dummy season's first state is minus the sum of its
  // s - 1 states, the others shift down. Q: the three disturbance variances.
  Matrix T(size_t(a), std::vector<double>(size_t(a), 0.0));
  T[levelAt][levelAt] = T[levelAt][slopeAt] = T[slopeAt][slopeAt] = 1.0;
  if (seasonAt >= 0) {
    for (int32_t j = 0; j < c.season - 1; ++j) T[seasonAt][seasonAt + j] = -1.0;
    for (int32_t j = 1; j < c.season - 1; ++j) T[seasonAt + j][seasonAt + j - 1] = 1.0;
  }
  std::vector<double> q(size_t(a), 0.0), z(size_t(a), 0.0);
  q[levelAt] = c.level;
  q[slopeAt] = c.slope;
  z[levelAt] = 1.0;
  if (seasonAt >= 0) {
    q[seasonAt] = c.seasonVariance;
    z[seasonAt] = 1.0;
  }
  std::vector<double> x(state.stateBlock, state.stateBlock + a);
  Matrix P = unpack(state.stateBlock + a, a);
  for (int32_t h = 0; h < kLead; ++h) {
    std::vector<double> nx(size_t(a), 0.0);
    Matrix TP(size_t(a), std::vector<double>(size_t(a), 0.0)), NP = TP;
    for (int32_t i = 0; i < a; ++i)
      for (int32_t k = 0; k < a; ++k) {
        nx[i] += T[i][k] * x[k];
        for (int32_t j = 0; j < a; ++j) TP[i][j] += T[i][k] * P[k][j];
      }
    for (int32_t i = 0; i < a; ++i)
      for (int32_t j = 0; j < a; ++j) {
        for (int32_t k = 0; k < a; ++k) NP[i][j] += TP[i][k] * T[j][k];
        if (i == j) NP[i][j] += q[i];
      }
    x = nx;
    P = NP;
    double mean = 0.0, variance = c.irregular;
    for (int32_t i = 0; i < a; ++i) {
      mean += z[i] * x[i];
      for (int32_t j = 0; j < a; ++j) variance += z[i] * P[i][j] * z[j];
    }
    const double predicted = f.predicted[n + h];
    const double v = f.predictionVariance[n + h];
    EXPECT_NEAR(mean, predicted, 1e-9 * std::max(1.0, std::fabs(predicted))) << "lead " << h + 1;
    EXPECT_NEAR(variance, v, 1e-9 * v) << "lead " << h + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, UcmScoreSnapshotTest,
    ::testing::Values(Case{"NileTrend", "nile.csv", false,
                           R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>
                <Slope initialVariance="3.5"/>)",
                           0, 15099.0, 1469.1, 3.5, 0.0},
                      Case{"LogAirlineDummySeason", "airline.csv", true,
                           R"(<Irregular initialVariance="1.3e-4"/><Level initialVariance="7e-4"/>
                <Slope initialVariance="1e-6"/>
                <Season length="12" type="DUMMY" initialVariance="6.4e-5"/>)",
                           12, 1.3e-4, 7e-4, 1e-6, 6.4e-5}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The snapshot keeps the transforms and, per input, the raw values its delay and differencing
// lags reach back to: delay 1 and lags 1 and 12 keep the last 14 values before the span's end.
TEST_F(UcmSnapshotTest, KeepsTransformsAndInputTails) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1"/>
      <Level initialVariance="0.1"/>)"));
  ASSERT_NE(d, nullptr);
  UcmDescription* with = nullptr;
  ASSERT_EQ(ucmSpecToEngine(pool_, d, 1, nullptr, &with), 0);
  with->yxTrans[0].code = 1;
  with->yxTrans[1] = SpecTransform{2, 0.0, 0};
  with->XDif[0].delay = 1;
  with->XDif[0].ndif = 2;
  with->XDif[0].difList = ints({1, 12});
  with->ucm.nindep = 0;  // the snapshot's tails do not need the input in the model
  std::vector<double> y(40), raw(50);
  for (int32_t t = 0; t < 40; ++t) y[t] = 10.0 + (t % 5);
  for (int32_t t = 0; t < 50; ++t) raw[t] = 100.0 + t;
  const double* inputs[] = {raw.data()};
  UcmSpan& span = spanOf(y);
  UcmScoreSnapshot* snapshot = nullptr;
  ASSERT_EQ(ucmGetComponentOutputs(*with, span, UcmRawInputs{1, inputs, 50, 40}, pool_, &snapshot),
            0);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->transforms[0].code, 1);
  EXPECT_EQ(snapshot->transforms[1].code, 2);
  ASSERT_EQ(snapshot->tailLengths[0], 14);
  EXPECT_NE(snapshot->differencing[0].difList, with->XDif[0].difList);
  EXPECT_EQ(snapshot->differencing[0].difList[1], 12);
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(snapshot->tails[0][i], 100.0 + 26 + i);
  EXPECT_EQ(snapshot->state.observations, 40);

  // A span that ends 10 values into the input: the first 4 of the 14 tail values would lie
  // before the series and are missing, the rest are the input's first 10.
  UcmScoreSnapshot* early = nullptr;
  ASSERT_EQ(ucmGetComponentOutputs(*with, span, UcmRawInputs{1, inputs, 50, 10}, pool_, &early), 0);
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(early->tailLengths[0], 14);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(rtIsMissing(early->tails[0][i])) << i;
  for (int32_t i = 4; i < 14; ++i) EXPECT_EQ(early->tails[0][i], 100.0 + i - 4) << i;
}

}  // namespace
