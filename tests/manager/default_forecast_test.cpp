// Default forecasts of a series without a model, against hand computations: the random walk,
// the mean and zeros with their standard errors and limits, their OUTSUM and OUTSTAT rows, the
// names of families and transforms, and the observation count an END date gives.
#include "manager/default_forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "manager/manager_abi.h"
#include "manager/output_rows.h"
#include "manager/series_outputs.h"
#include "manager/session_state.h"
#include "runtime/missing.h"

namespace {

constexpr double kZ975 = 1.959963984540054;  // qnorm(0.975)
const double m = kRtMissing;

class DefaultForecastTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const uint8_t record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, "test");
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }

  // The state PREPARE leaves for the series y with BACK and LEAD, OUTSUM and OUTSTAT wanted.
  void prepare(MgrSessionState& s, const std::vector<double>& y, int64_t back, int64_t lead) {
    const auto length = static_cast<int64_t>(y.size());
    int64_t first = -1, last = -1;
    for (int64_t t = 0; t < length; ++t) {
      if (rtIsMissing(y[static_cast<size_t>(t)])) continue;
      if (first < 0) first = t;
      last = t;
      ++s.series.nonMissing;
    }
    s.series.name = u"y";
    s.series.callerValues = y;
    s.series.observations = last + 1;
    s.series.usable = s.series.observations - back;
    s.series.working.assign(static_cast<size_t>(std::max(s.series.usable, length) + lead), m);
    std::copy(y.begin(), y.end(), s.series.working.begin());
    s.series.original = s.series.working;
    s.spans = {length,
               first + 1,
               s.series.observations,
               s.series.usable,
               s.series.usable + lead,
               std::max(length, s.series.usable + lead),
               0,
               s.series.usable + lead - 1};
    s.fitSpans = {
        1, s.series.observations, first, last, back, lead, std::min(last + 1, s.series.usable), 0};
    s.options.back = back;
    s.options.lead = lead;
    s.options.wantOutsum = s.options.wantOutstat = 1;
    s.tests.significance = 0.05;
    s.settings.endDate = s.settings.baseDate = m;
    mgrMakeOutsumLayout(lead, s.outsumLayout);
    rtTableInit(&s.tables.outsum, pool_, mgrOutsumRowSize(lead), u"OUTSUM", 6);
    rtTableInit(&s.tables.outstat, pool_, sizeof(OutstatRow), u"OUTSTAT", 7);
  }

  template <typename Row>
  static std::vector<Row> rows(NamedRecordTable& table) {
    std::vector<Row> out;
    rtTableForEach(
        &table,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<Row>*>(argument)->push_back(*static_cast<Row*>(record));
          return kRtVisitUnchanged;
        },
        &out);
    return out;
  }
  // The OUTSUM row's fixed part and its LEAD forecasts.
  static std::vector<double> summaryForecasts(NamedRecordTable& table, OutsumRow& fixed) {
    std::vector<double> forecasts;
    struct Read {
      OutsumRow* fixed;
      std::vector<double>* forecasts;
      int32_t size;
    } read{&fixed, &forecasts, table.recordSize};
    rtTableForEach(
        &table,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          auto& r = *static_cast<Read*>(argument);
          std::memcpy(r.fixed, record, sizeof(OutsumRow));
          const auto* bytes = static_cast<const unsigned char*>(record);
          r.forecasts->resize((static_cast<size_t>(r.size) - sizeof(OutsumRow)) / 8);
          std::memcpy(r.forecasts->data(), bytes + sizeof(OutsumRow), r.forecasts->size() * 8);
          return kRtVisitUnchanged;
        },
        &read);
    return forecasts;
  }
  static std::u16string region(const OutstatRow& row) {
    return std::u16string(row.region, static_cast<size_t>(row.regionLength));
  }
  static void expectSeries(const std::vector<double>& got, const std::vector<double>& want,
                           const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t t = 0; t < want.size(); ++t) {
      if (rtIsMissing(want[t])) {
        EXPECT_TRUE(rtIsMissing(got[t])) << what << " at " << t;
      } else {
        EXPECT_NEAR(got[t], want[t], 1e-12 * std::max(1.0, std::fabs(want[t])))
            << what << " at " << t;
      }
    }
  }

  HostPool* pool_ = nullptr;
};

// The random walk on 1, 2, 4, 7, 11 (LEAD 3): each value predicts the next, the last one (11)
// every lead. The one-step errors at positions 1 to 4 are 1, 2, 3, 4: sigma^2 = 30 / (4 - 1) =
// 10. A random walk's error h steps past its last value has variance h sigma^2, so the forecast
// standard errors are sqrt(10 h) and the limits 11 -+ z sqrt(10 h), z = qnorm(0.975).
TEST_F(DefaultForecastTest, RandomWalkStandardErrorsGrowWithTheSquareRootOfTheLead) {
  MgrSessionState s;
  prepare(s, {1, 2, 4, 7, 11}, 0, 3);
  mgrDefaultForecast(s, kMgrKindRandomWalk, kMgrLogTrapRandomWalk);
  const MgrResults& r = s.fallback;
  const double sigma = std::sqrt(10.0);
  expectSeries(r.predicted, {m, 1, 2, 4, 7, 11, 11, 11}, "predicted");
  expectSeries(r.error, {m, 1, 2, 3, 4, m, m, m}, "error");
  std::vector<double> se(8, sigma), lower(8, m), upper(8, m);
  for (int h = 1; h <= 3; ++h) se[static_cast<size_t>(4 + h)] = sigma * std::sqrt(h);
  for (size_t t = 1; t < 8; ++t) {
    lower[t] = r.predicted[t] - kZ975 * se[t];
    upper[t] = r.predicted[t] + kZ975 * se[t];
  }
  expectSeries(r.standardError, se, "standard error");
  expectSeries(r.lower, lower, "lower");
  expectSeries(r.upper, upper, "upper");
  EXPECT_NEAR(r.upper[7], 11 + kZ975 * std::sqrt(30.0), 1e-12);

  OutsumRow summary{};
  expectSeries(summaryForecasts(s.tables.outsum, summary), {11, 11, 11}, "OUTSUM forecasts");
  EXPECT_EQ(summary.status, kMgrLogTrapRandomWalk);
  EXPECT_EQ(summary.nobs, 5);
  EXPECT_EQ(summary.n, 5);
  EXPECT_EQ(summary.summary.sum, 25);
  EXPECT_EQ(summary.lead, 3);
  // BACK 0: one OUTSTAT row, over the five observations with no parameters.
  const auto stats = rows<OutstatRow>(s.tables.outstat);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(region(stats[0]), u"FIT");
  EXPECT_DOUBLE_EQ(stats[0].fit.SSE, 30);
  EXPECT_EQ(stats[0].counts[5], 0);  // parameters
  EXPECT_EQ(stats[0].counts[2], 5);  // positions handed in
}

// With BACK 2 the random walk continues from the fifth value (11) over the two held back (16,
// 22) and LEAD 3 positions. sigma runs over every position where the series and a prediction
// meet, held-back ones included: errors 1, 2, 3, 4, 5, 11, sigma^2 = 176 / 5. The FORECAST row
// measures the held-back errors 5 and 11 (SSE 146) against the benchmark of the last fitted value.
TEST_F(DefaultForecastTest, ValuesHeldBackGetTheirOwnStatisticsRow) {
  MgrSessionState s;
  prepare(s, {1, 2, 4, 7, 11, 16, 22}, 2, 3);
  mgrDefaultForecast(s, kMgrKindRandomWalk, kMgrLogTrapRandomWalk);
  const MgrResults& r = s.fallback;
  expectSeries(r.predicted, {m, 1, 2, 4, 7, 11, 11, 11}, "predicted");
  EXPECT_NEAR(r.standardError[1], std::sqrt(176.0 / 5), 1e-12);
  EXPECT_NEAR(r.standardError[7], std::sqrt(176.0 / 5 * 3), 1e-12);
  const auto stats = rows<OutstatRow>(s.tables.outstat);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(region(stats[0]), u"FIT");
  EXPECT_DOUBLE_EQ(stats[0].fit.SSE, 30);
  EXPECT_EQ(region(stats[1]), u"FORECAST");
  EXPECT_DOUBLE_EQ(stats[1].fit.SSE, 146);
  EXPECT_EQ(stats[1].fit.nobs, 2);
  EXPECT_DOUBLE_EQ(stats[1].fit.ME, 8);
}

// The mean of 2, 4, 9, ., 5 is 20 / 4 = 5. sigma spans the positions from the first to the
// last where series and prediction meet (0 to 4, five positions, the missing one among them):
// sigma^2 = (9 + 1 + 16 + 0) / (5 - 1) = 6.5: standard errors sqrt(6.5) everywhere, in the
// data and over the lead alike.
TEST_F(DefaultForecastTest, MeanForecastKeepsOneStandardErrorThroughout) {
  MgrSessionState s;
  prepare(s, {2, 4, 9, m, 5}, 0, 2);
  mgrDefaultForecast(s, kMgrKindMean, kMgrLogMeanMinObs);
  const MgrResults& r = s.fallback;
  expectSeries(r.predicted, std::vector<double>(7, 5.0), "predicted");
  expectSeries(r.error, {-3, -1, 4, m, 0, m, m}, "error");
  expectSeries(r.standardError, std::vector<double>(7, std::sqrt(6.5)), "standard error");
  EXPECT_NEAR(r.lower[6], 5 - kZ975 * std::sqrt(6.5), 1e-12);
  EXPECT_NEAR(r.upper[5], 5 + kZ975 * std::sqrt(6.5), 1e-12);
  OutsumRow summary{};
  expectSeries(summaryForecasts(s.tables.outsum, summary), {5, 5}, "OUTSUM forecasts");
  EXPECT_EQ(summary.n, 4);
  EXPECT_EQ(summary.nmiss, 1);
  EXPECT_EQ(summary.nobs, 5);
  EXPECT_EQ(summary.status, kMgrLogMeanMinObs);
}

TEST_F(DefaultForecastTest, ZerosNothingAndTooShortAnOverlap) {
  struct Case {
    const char* what;
    std::vector<double> y;
    int32_t kind;
    std::vector<double> predicted, standardError;
  };
  const std::vector<Case> cases = {
      // Zeros from the end of the data on, without errors, standard errors or limits.
      {"zeros", {3, 0, 0, 0}, kMgrKindZeros, {m, m, m, m, 0, 0}, {m, m, m, m, m, m}},
      {"no model", {3, 1, 2, 5}, kMgrKindNoModel, {m, m, m, m, m, m}, {m, m, m, m, m, m}},
      // A failed model's kind (kept by the options): the lettered missing value F from the end
      // of the usable observations on.
      {"failed model", {3, 1, 2, 5}, kMgrKindFailedModel, {m, m, m, m, m, m}, {m, m, m, m, m, m}},
      // A random walk on two values meets the series at one position only: no sigma.
      {"one overlap", {5, 7}, kMgrKindRandomWalk, {m, 5, 7, 7}, {m, m, m, m}},
  };
  for (const Case& c : cases) {
    MgrSessionState s;
    prepare(s, c.y, 0, 2);
    mgrDefaultForecast(s, c.kind, 3000);
    const MgrResults& r = s.fallback;
    expectSeries(r.predicted, c.predicted, c.what);
    expectSeries(r.standardError, c.standardError, c.what);
    for (size_t t = 0; t < r.lower.size(); ++t) {
      EXPECT_TRUE(rtIsMissing(r.lower[t])) << c.what << t;
      EXPECT_TRUE(rtIsMissing(r.upper[t])) << c.what << t;
    }
    if (c.kind == kMgrKindZeros) {
      for (double e : r.error) EXPECT_TRUE(rtIsMissing(e)) << c.what;
    }
    if (c.kind == kMgrKindFailedModel) {
      const double f = rtMissingFromChar(u'F');
      EXPECT_EQ(std::memcmp(&r.predicted[4], &f, 8), 0);
      EXPECT_EQ(std::memcmp(&r.predicted[5], &f, 8), 0);
      EXPECT_NE(std::memcmp(&r.predicted[3], &f, 8), 0);
    }
    OutsumRow summary{};
    const std::vector<double> forecasts = summaryForecasts(s.tables.outsum, summary);
    expectSeries(forecasts, {c.predicted[c.y.size()], c.predicted[c.y.size() + 1]}, c.what);
  }
}

// A default forecast is post-adjusted like a model's: the mean of 2, 4, 6 (4) plus a planned 10
// at every position gives 14 with the same standard error, sqrt(4 (1 + 1/3)), and limits about
// 14; errors measure the caller's values against it. An adjusting series that is not there
// leaves every forecast series missing, and OUTSUM is still written.
TEST_F(DefaultForecastTest, PostAdjustmentsApplyToTheDefaultForecast) {
  static const std::vector<double> planned(5, 10.0);
  struct Store {
    static int32_t find(void*, const char16_t* name, int32_t length, const double** values,
                        int64_t* count) {
      if (std::u16string_view(name, static_cast<size_t>(length)) != u"plan") return 1;
      *values = planned.data();
      *count = static_cast<int64_t>(planned.size());
      return 0;
    }
  };
  const MgrSeriesStore store{nullptr, Store::find, nullptr};
  for (const bool present : {true, false}) {
    MgrAdjustment entry{};
    entry.postOperation = kMgrAdjustAdd;
    entry.variableLength = 4;
    std::copy_n(u"plan", 4, entry.variable);
    MgrAdjustments adjustments{&entry, &entry, 1, 0, 1};
    MgrSessionState s;
    prepare(s, {2, 4, 6}, 0, 2);
    s.settings.adjustments = &adjustments;
    s.stores.series = present ? &store : nullptr;
    mgrDefaultForecast(s, kMgrKindMean, kMgrLogMeanMinObs);
    const MgrResults& r = s.fallback;
    const double se = 2.0;  // sqrt((4 + 0 + 4) / (3 - 1)) about the mean 4
    if (present) {
      expectSeries(r.predicted, std::vector<double>(5, 14.0), "adjusted");
      expectSeries(r.standardError, std::vector<double>(5, se), "adjusted standard error");
      expectSeries(r.error, {2 - 14.0, 4 - 14.0, 6 - 14.0, m, m}, "adjusted error");
      EXPECT_NEAR(r.lower[4], 14 - kZ975 * se, 1e-12);
    } else {
      for (const auto* series : {&r.predicted, &r.error, &r.standardError, &r.lower, &r.upper})
        for (double v : *series) EXPECT_TRUE(rtIsMissing(v));
    }
    OutsumRow summary{};
    expectSeries(summaryForecasts(s.tables.outsum, summary),
                 present ? std::vector<double>{14, 14} : std::vector<double>{m, m}, "OUTSUM");
    EXPECT_EQ(summary.status, kMgrLogMeanMinObs);
  }
}

// The END date counts the positions from the first date through it: monthly from January 1960
// (day 0), December 1960 (day 335, leap year) is the twelfth.
TEST_F(DefaultForecastTest, AnEndDateSetsWhereTheSeriesEnds) {
  MgrSessionState s;
  s.intervalName = u"MONTH";
  const double first = 0;
  s.settings.firstDate = &first;
  const struct {
    double end;
    int64_t positions;
  } cases[] = {{335, 12}, {340, 12}, {334, 11}, {0, 1}, {-1, 0}, {m, 7}};
  for (const auto& c : cases) {
    s.settings.endDate = c.end;
    EXPECT_EQ(mgrObservationsThrough(s, 7), c.positions) << c.end;
  }
  s.settings.firstDate = nullptr;
  s.settings.endDate = 335;
  EXPECT_EQ(mgrObservationsThrough(s, 7), 7);  // no first date to count from
}

TEST(OutputNames, FamiliesAndTransformsByCode) {
  const char16_t* transforms[] = {u"UNKNOWN",  u"NONE",   u"LOG",    u"SQRT",
                                  u"LOGISTIC", u"BOXCOX", u"UNKNOWN"};
  for (int32_t code = 0; code < 7; ++code)
    EXPECT_EQ(mgrTransformName(code), transforms[code]) << code;
  EXPECT_EQ(mgrTransformName(6).size(), 7u);
  const struct {
    int32_t type;
    const char16_t* name;
    const char16_t* family;
  } nodes[] = {{0, u"m", u"UNKNOWN"},
               {1, u"m", u"SELECT"},
               {2, u"m", u"ARIMA"},
               {3, u"m", u"UCM"},
               {4, u"m", u"ESM"},
               {5, u"m", u"IDM"},
               {6, u"m", u"EXTERNAL"},
               {19, u"_inactive_", u"INACTIVE"},
               {19, u"_INACTIVE2", u""},
               {20, u"m", u"COMBINED"},
               {7, u"m", u""}};
  for (const auto& n : nodes) {
    ModelNode node;
    node.type = n.type;
    node.name = n.name;
    EXPECT_EQ(mgrModelFamilyName(node), n.family) << n.type;
  }
  EXPECT_EQ(mgrFallbackModelName(kMgrKindMean), u"_MEAN_");
  EXPECT_EQ(mgrFallbackModelName(kMgrKindZeros), u"_ZERO_");
  EXPECT_EQ(mgrFallbackModelName(kMgrKindNoModel), u"");
  // OUTSUM rows: 176 bytes, then one double per lead.
  EXPECT_EQ(mgrOutsumRowSize(0), 176);
  EXPECT_EQ(mgrOutsumRowSize(3), 200);
  MgrOutsumLayout layout;
  mgrMakeOutsumLayout(2, layout);
  EXPECT_STREQ(layout.layout.fields[layout.layout.count - 1].name, "FORECAST2");
  EXPECT_EQ(layout.layout.fields[layout.layout.count - 1].offset, 184);
}

}  // namespace
