// Tests of UCM candidates in the model manager with the real UCM engine: the criterion and the
// statistics of the selection measured over the holdout the engine forecast (or over its fit
// span after the diffuse start), the series rules that leave a model out, and run mode 4 with
// the caller's parameter values. The oracle is a local-level Kalman filter written out below
// (exact diffuse start: the first value sets the level), for variances the models hold fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "manager/output_rows.h"
#include "manager_run_fixture.h"

namespace {

constexpr double kIrregular = 4.0, kLevel = 1.0;

// Local level: y(t) = mu(t) + e(t), mu(t+1) = mu(t) + w(t), var e = kIrregular, var w = kLevel.
// predicted[t] is the one-step prediction of y(t) from the values before t (missing before the
// first present value and at it, where the level is diffuse); variance[t] its variance.
struct LocalLevel {
  std::vector<double> predicted, variance;
  double nextLevel = 0, nextVariance = 0;  // the prediction after the last value filtered
};
LocalLevel filter(const std::vector<double>& y, size_t end) {
  LocalLevel out;
  out.predicted.assign(end, kRtMissing);
  out.variance.assign(end, kRtMissing);
  bool started = false;
  double a = 0, p = 0;
  for (size_t t = 0; t < end; ++t) {
    if (started) {
      out.predicted[t] = a;
      out.variance[t] = p + kIrregular;
    }
    if (rtIsMissing(y[t])) {
      if (started) p += kLevel;
      continue;
    }
    if (!started) {
      a = y[t];
      p = kIrregular + kLevel;
      started = true;
      continue;
    }
    const double f = p + kIrregular;
    a += p / f * (y[t] - a);
    p = p * kIrregular / f + kLevel;
  }
  out.nextLevel = a;
  out.nextVariance = p;
  return out;
}

std::vector<double> wandering(int n) {
  std::vector<double> y(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t)
    y[static_cast<size_t>(t)] = 50 + 0.4 * t + 3 * std::sin(1.3 * t) + (t % 4 == 1 ? 2.5 : -1.0);
  return y;
}

// A trend with even noise from a linear congruential generator: no season, and a spread that
// does not grow with the level (so the log test prefers the levels).
std::vector<double> noisyTrend(int n) {
  std::vector<double> y(static_cast<size_t>(n));
  uint32_t state = 12345;
  for (int t = 0; t < n; ++t) {
    state = state * 1103515245u + 12345u;
    const double u = static_cast<double>((state >> 8) & 0xFFFF) / 65535.0;
    y[static_cast<size_t>(t)] = 5 + 1.5 * t + 6 * (u - 0.5);
  }
  return y;
}

// The local level with both variances held at the values above.
constexpr char kFixedLevel[] = R"(<UCMSpec version="1" label="LL"><Dependent symbol="sales"/>
    <Irregular initialVariance="4" fixedVariance="1"/>
    <Level initialVariance="1" fixedVariance="1"/></UCMSpec>)";
constexpr char kFreeLevel[] = R"(<UCMSpec version="1" label="LL"><Dependent symbol="sales"/>
    <Irregular/><Level/></UCMSpec>)";
constexpr char kSeasonal[] = R"(<UCMSpec version="1" label="BSM"><Dependent symbol="sales"/>
    <Irregular/><Level/><Season length="12" type="TRIG"/></UCMSpec>)";
constexpr char kSlope[] = R"(<UCMSpec version="1" label="LLT"><Dependent symbol="sales"/>
    <Irregular/><Level/><Slope/></UCMSpec>)";
constexpr char kLog[] = R"(<UCMSpec version="1" label="LOGLL"><Dependent symbol="sales">
    <Transformation transform="LOG"/></Dependent><Irregular/><Level/></UCMSpec>)";

class UcmCandidateTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["LL"] = {'H', host::toUtf16(kFixedLevel)};
    documents_["FREE"] = {'H', host::toUtf16(kFreeLevel)};
    documents_["BSM"] = {'H', host::toUtf16(kSeasonal)};
    documents_["LLT"] = {'H', host::toUtf16(kSlope)};
    documents_["LOGLL"] = {'H', host::toUtf16(kLog)};
    options_.wantModelSelect = options_.wantOutstatSelect = 1;
  }
  // The ModelSelect row of the model, or a row whose fit outcome is -9 when there is none.
  ModelSelectRow selectRow(std::u16string_view model) {
    for (const ModelSelectRow& row : rows<ModelSelectRow>(kMgrResultModelSelect))
      if (mgrNameText(row.model) == model) return row;
    ModelSelectRow none{};
    none.fitOutcome = -9;
    return none;
  }
};

// With a holdout of h the engine fits the positions from the first present value up to h
// before the last one and forecasts the h after: the criterion and the OUTSTATSELECT row measure
// those h forecasts (all the level after the fit span) against the series. A leading missing
// value moves the fit span, not the holdout; a holdout one position early or late, or counted
// with the model's parameters, would show.
TEST_F(UcmCandidateTest, CriterionAndStatisticsCoverTheHoldoutTheEngineForecast) {
  struct Case {
    const char* name;
    int missingAt;  // -1: none
    int holdout;
  };
  for (const Case& c : {Case{"plain", -1, 5}, Case{"leading missing", 0, 5},
                        Case{"one-step holdout", 0, 1}, Case{"inner missing", 26, 6}}) {
    std::vector<double> y = wandering(30);
    if (c.missingAt >= 0) y[static_cast<size_t>(c.missingAt)] = kRtMissing;
    const size_t fitEnd = y.size() - static_cast<size_t>(c.holdout);
    const double level = filter(y, fitEnd).nextLevel;
    double sse = 0, ape = 0;
    int n = 0;
    for (size_t t = fitEnd; t < y.size(); ++t) {
      if (rtIsMissing(y[t])) continue;
      sse += (y[t] - level) * (y[t] - level);
      ape += std::fabs((y[t] - level) / y[t]);
      ++n;
    }
    runList("<ModelSelection><ModelSpec file=\"ll\"/><Holdout absolute=\"" +
                std::to_string(c.holdout) + "\"/><Criterion name=\"RMSE\"/></ModelSelection>",
            y);
    ASSERT_EQ(runStatus_, 0) << c.name;
    const ModelSelectRow row = selectRow(u"ll");
    EXPECT_EQ(row.fitOutcome, 1) << c.name;
    EXPECT_NEAR(row.value, std::sqrt(sse / n), 1e-9) << c.name;
    const auto stats = rows<OutstatSelectRow>(kMgrResultOutstatSelect);
    ASSERT_EQ(stats.size(), 1u) << c.name;
    EXPECT_EQ(std::u16string_view(stats[0].region, static_cast<size_t>(stats[0].regionLength)),
              u"FORECAST");
    EXPECT_EQ(stats[0].fit.nobs, c.holdout) << c.name;
    EXPECT_EQ(stats[0].fit.nparms, 0) << c.name;
    EXPECT_NEAR(stats[0].fit.SSE, sse, 1e-9) << c.name;
    EXPECT_NEAR(stats[0].fit.MAPE, 100.0 * ape / n, 1e-9) << c.name;
    reset();
  }
}

// Without a holdout the criterion covers the fit span after the diffuse start: every one-step
// prediction from the second present value on.
TEST_F(UcmCandidateTest, CriterionWithoutHoldoutSkipsTheDiffuseStart) {
  for (const int missingAt : {-1, 0}) {
    std::vector<double> y = wandering(24);
    if (missingAt >= 0) y[static_cast<size_t>(missingAt)] = kRtMissing;
    const LocalLevel f = filter(y, y.size());
    double absolute = 0;
    int n = 0;
    for (size_t t = 0; t < y.size(); ++t) {
      if (rtIsMissing(y[t]) || rtIsMissing(f.predicted[t])) continue;
      absolute += std::fabs(y[t] - f.predicted[t]);
      ++n;
    }
    runList(R"(<ModelSelection><ModelSpec file="ll"/><Criterion name="MAE"/></ModelSelection>)", y);
    ASSERT_EQ(runStatus_, 0);
    EXPECT_NEAR(selectRow(u"ll").value, absolute / n, 1e-9) << missingAt;
    const auto stats = rows<OutstatSelectRow>(kMgrResultOutstatSelect);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(std::u16string_view(stats[0].region, static_cast<size_t>(stats[0].regionLength)),
              u"FIT");
    EXPECT_EQ(stats[0].fit.nobs, n);
    reset();
  }
}

// The rules that leave a UCM model out: fit outcome 2 with the reason, no value, and the other
// candidate chosen.
TEST_F(UcmCandidateTest, SeriesRulesLeaveModelsOut) {
  struct Case {
    const char* model;
    int32_t cycle;
    bool seasonFilter;  // the seasonality test filters the models
    int64_t trendMinimum;
    bool logFilter;
    int32_t outcome;
    std::u16string_view note;
  };
  const Case cases[] = {
      // A trigonometric season on a series the seasonality test finds not seasonal, and the
      // same model with the test switched off.
      {"bsm", 12, true, 1, false, 2, u"series not seasonal"},
      {"bsm", 12, false, 1, false, 1, u""},
      // A slope on fewer values than the trend minimum; the level model alone is fitted.
      {"llt", 0, true, 100, false, 2, u"too few values for a trend"},
      {"free", 0, true, 100, false, 1, u""},
      // A LOG model when the log test finds the levels better.
      {"logll", 0, true, 1, true, 2, u"levels fit better"},
      {"logll", 0, true, 1, false, 1, u""},
  };
  for (const Case& c : cases) {
    const std::string list = std::string("<ModelSelection><ModelSpec file=\"") + c.model +
                             "\"/><ModelSpec file=\"simple\"/>" +
                             (c.logFilter ? "<LogTest filterModels=\"YES\"/>" : "") +
                             (c.seasonFilter ? "" : "<SeasonalityTest filterModels=\"NO\"/>") +
                             "<Holdout absolute=\"6\"/></ModelSelection>";
    trendMinimum_ = c.trendMinimum;
    runList(list, noisyTrend(60), nullptr, c.cycle);
    const std::u16string model = host::toUtf16(c.model);
    const ModelSelectRow row = selectRow(model);
    EXPECT_EQ(row.fitOutcome, c.outcome) << c.model << " " << c.cycle;
    EXPECT_EQ(mgrNameText(row.note), c.note) << c.model;
    EXPECT_EQ(rtIsMissing(row.value), c.outcome == 2) << c.model;
    reset();
  }
}

// The caller's parameter values for (series, list, model).
struct GivenValues {
  MgrParameterStore store{this, find};
  std::vector<MgrParameterEntry> entries;
  static int32_t find(void* context, const char16_t*, int32_t, const char16_t*, int32_t,
                      const char16_t*, int32_t, const MgrParameterEntry** entries, int32_t* count) {
    auto* self = static_cast<GivenValues*>(context);
    *entries = self->entries.data();
    *count = static_cast<int32_t>(self->entries.size());
    return 0;
  }
  void add(std::u16string_view component, double value) {
    MgrParameterEntry e{};
    e.componentLength = static_cast<int16_t>(component.size());
    std::copy(component.begin(), component.end(), e.component);
    const std::u16string_view parameter = u"ERROR VARIANCE";
    e.parameterLength = static_cast<int16_t>(parameter.size());
    std::copy(parameter.begin(), parameter.end(), e.parameter);
    e.values[0] = value;
    entries.push_back(e);
  }
};

// Run mode 4 forecasts the UCM model with the caller's variances held: the forecasts are the
// level after the last value and their standard errors grow by the level variance per step.
TEST_F(UcmCandidateTest, RunModeFourForecastsWithTheGivenVariances) {
  GivenValues given;
  given.add(u"IRREGULAR", kIrregular);
  given.add(u"LEVEL", kLevel);
  parameters_ = &given.store;
  runMode_ = 4;
  options_.wantEstimates = 1;
  const std::vector<double> y = wandering(30);
  runList(R"(<ModelSelection><ModelSpec file="free"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(session_->block->view->defaultListUsed, 0);
  const LocalLevel f = filter(y, y.size());
  std::vector<double> predicted(33), stderrs(33);
  ASSERT_EQ(session_->block->getSeriesArrays(session_, 33, nullptr, predicted.data(), nullptr,
                                             nullptr, nullptr, stderrs.data(), nullptr, nullptr),
            0);
  for (int h = 1; h <= 3; ++h) {
    const size_t t = 29 + static_cast<size_t>(h);
    EXPECT_NEAR(predicted[t], f.nextLevel, 1e-8) << h;
    EXPECT_NEAR(stderrs[t], std::sqrt(f.nextVariance + (h - 1) * kLevel + kIrregular), 1e-8) << h;
  }
  // Inside the data: the one-step predictions of the filter.
  for (size_t t = 1; t < 30; ++t) EXPECT_NEAR(predicted[t], f.predicted[t], 1e-8) << t;
  // The Estimates rows hold the variances as given, without statistics (nothing was estimated).
  std::vector<EstimatesRow> rows;
  void* table = nullptr;
  ASSERT_EQ(session_->block->getResult(session_, kMgrResultEstimates, &table), 0);
  rtTableForEach(
      static_cast<NamedRecordTable*>(table),
      [](NamedRecordTable*, void* argument, void* record) -> int32_t {
        static_cast<std::vector<EstimatesRow>*>(argument)->push_back(
            *static_cast<EstimatesRow*>(record));
        return kRtVisitUnchanged;
      },
      &rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(mgrNameText(rows[0].component), u"IRREGULAR");
  EXPECT_EQ(rows[0].estimate, kIrregular);
  EXPECT_EQ(mgrNameText(rows[1].component), u"LEVEL");
  EXPECT_EQ(rows[1].estimate, kLevel);
  for (const EstimatesRow& row : rows) {
    EXPECT_EQ(mgrNameText(row.parameter), u"ERROR VARIANCE");
    EXPECT_TRUE(rtIsMissing(row.standardError));
    EXPECT_TRUE(rtIsMissing(row.tValue));
    EXPECT_TRUE(rtIsMissing(row.pValue));
  }
}

// Given values the model cannot take (a slope variance for a model without a slope): a warning,
// and the model is estimated and forecast as in run mode 2 instead of failing.
TEST_F(UcmCandidateTest, RunModeFourWithUnusableValuesEstimatesTheModel) {
  useJournal();
  GivenValues given;
  given.add(u"IRREGULAR", kIrregular);
  given.add(u"SLOPE", kLevel);
  parameters_ = &given.store;
  runMode_ = 4;
  const std::vector<double> y = wandering(30);
  runList(R"(<ModelSelection><ModelSpec file="free"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(session_->block->view->defaultListUsed, 0);
  EXPECT_EQ(messageIds(), std::vector<uint32_t>{0x857FFB27u});  // a plain fit asked for
  std::vector<double> predicted(33);
  ASSERT_EQ(session_->block->getSeriesArrays(session_, 33, nullptr, predicted.data(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_FALSE(rtIsMissing(predicted[30]));
}

}  // namespace
