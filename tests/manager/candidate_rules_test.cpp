// Tests of the family rules of candidate fits with the real engines: the "Log " label of a
// smoothing model whose AUTO transform chose logs, an ARIMA model whose log transform the series
// refuses (left out of a selection, failed with its status-log text in a forecast run), the labels
// ARIMA and UCM models compose, and the inactive model's estimate row, criterion and selection
// statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "manager/output_rows.h"
#include "manager_run_fixture.h"

namespace {

constexpr char kAutoSimple[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="SIMPLE"
    selectionCode="RMSE" name="AS"><ESMTransform code="AUTO"/></ESMSpecTable></ESMSpec>)";
constexpr char kBest[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="BESTN"
    selectionCode="RMSE" name="B"/></ESMSpec>)";
constexpr char kLogSimple[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="SIMPLE"
    selectionCode="RMSE" name="LS"><ESMTransform code="LOG"/></ESMSpecTable></ESMSpec>)";
// A log AR(1) without a label of its own.
constexpr char kLogAr1[] = R"(<ARIMAXSpec version="1.0" name="LOGAR1"><ARIMAXTable>
    <DependentInfo symbol="y"/></ARIMAXTable><Transformation transform="LOG"/>
    <Filter type="AR" numPolynomials="1"><Polynomial index="0" numCoefficients="1"
    type="SIMPLE"><Coefficient index="0" degree="1" coefficient="."/></Polynomial></Filter>
    </ARIMAXSpec>)";
// A differenced MA(1) (a trend of its own).
constexpr char kDifferenced[] = R"(<ARIMAXSpec version="1.0" name="IMA"><ARIMAXTable
    noIntercept="1"><DependentInfo symbol="y"/></ARIMAXTable>
    <DelayDifference delay="0" numFactors="1"/><DifferenceOrder index="0" value="1"/>
    <Filter type="MA" numPolynomials="1"><Polynomial index="0" numCoefficients="1"
    type="SIMPLE"><Coefficient index="0" degree="1" coefficient="."/></Polynomial></Filter>
    </ARIMAXSpec>)";
constexpr char kLogUcm[] = R"(<UCMSpec version="1" label="LOGLL"><Dependent symbol="sales">
    <Transformation transform="LOG"/></Dependent><Irregular/><Level/></UCMSpec>)";
constexpr char kUnlabelledUcm[] = R"(<UCMSpec version="1"><Dependent symbol="sales"/>
    <Irregular/><Level/></UCMSpec>)";

class CandidateRulesTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["AUTOSIMPLE"] = {'4', host::toUtf16(kAutoSimple)};
    documents_["LOGAR1"] = {'D', host::toUtf16(kLogAr1)};
    documents_["UCMLL"] = {'H', host::toUtf16(kUnlabelledUcm)};
    documents_["LOGUCM"] = {'H', host::toUtf16(kLogUcm)};
    documents_["IMA"] = {'D', host::toUtf16(kDifferenced)};
    documents_["LOGSIMPLE"] = {'4', host::toUtf16(kLogSimple)};
    documents_["BEST"] = {'4', host::toUtf16(kBest)};
    options_.wantModelSelect = options_.wantOutstatSelect = 1;
    useJournal();
  }
  ModelSelectRow selectRow(std::u16string_view model) {
    for (const ModelSelectRow& row : rows<ModelSelectRow>(kMgrResultModelSelect))
      if (mgrNameText(row.model) == model) return row;
    ADD_FAILURE() << "no row";
    return {};
  }
  std::vector<OutlogRow> outlogOf(std::u16string_view model) {
    std::vector<OutlogRow> found;
    for (const OutlogRow& row : rows<OutlogRow>(kMgrResultOutlog))
      if (mgrNameText(row.variable) == model) found.push_back(row);
    return found;
  }
  size_t countId(uint32_t id) const {
    const auto ids = messageIds();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
  }
};

std::vector<double> growing(int n) {
  std::vector<double> y(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t)
    y[static_cast<size_t>(t)] = 10 * std::exp(0.08 * t) * (1 + 0.05 * std::sin(2.1 * t));
  return y;
}

// An AUTO transform that chooses logs in the selection puts "Log " before the model's label,
// once however many selection passes run.
TEST_F(CandidateRulesTest, AnAutoTransformThatChoseLogsMarksTheLabel) {
  runList(R"(<ModelSelection><ModelSpec file="autosimple" label="Simple"/>
             <Holdout absolute="5"/></ModelSelection>)",
          growing(40));
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(mgrLabelText(selectRow(u"autosimple").label), u"Log Simple");
  reset();
  // A series that logs cannot take (values about 0) keeps the label as it is.
  std::vector<double> y = series(40);
  for (double& v : y) v -= 20.0;
  runList(R"(<ModelSelection><ModelSpec file="autosimple" label="Simple"/>
             <Holdout absolute="5"/></ModelSelection>)",
          y);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(mgrLabelText(selectRow(u"autosimple").label), u"Simple");
}

// A log ARIMA or UCM model on a series with a value of 0: the selection leaves it out with
// warning 0x857FFA58 and no status-log row; a forecast run of it alone fails with its family's
// status-log text and the series goes to the default list.
TEST_F(CandidateRulesTest, ATransformTheSeriesRefusesSkipsOrFailsTheModel) {
  std::vector<double> y = series(30);
  y[7] = 0.0;
  struct Case {
    std::string model;
    std::u16string_view text;
    double code;
  };
  for (const Case& c :
       {Case{"logar1", u"Transformation error", 4000}, Case{"logucm", u"Model fit failed", 5000}}) {
    const std::u16string model = host::toUtf16(c.model);
    runMode_ = 1;
    runList("<ModelSelection><ModelSpec file=\"" + c.model +
                "\"/><ModelSpec file=\"simple\"/><Holdout absolute=\"5\"/></ModelSelection>",
            y);
    EXPECT_EQ(runStatus_, 0) << c.model;
    EXPECT_EQ(countId(0x857FFA58u), 1u) << c.model;
    EXPECT_EQ(selectRow(model).fitOutcome, 2) << c.model;
    EXPECT_TRUE(outlogOf(model).empty()) << c.model;
    reset();

    runMode_ = 2;
    runList("<ModelSelection><ModelSpec file=\"" + c.model + "\"/></ModelSelection>", y);
    EXPECT_EQ(session_->block->view->defaultListUsed, 1) << c.model;
    const auto log = outlogOf(model);
    ASSERT_EQ(log.size(), 1u) << c.model;
    EXPECT_EQ(log[0].status, c.code) << c.model;
    EXPECT_EQ(std::u16string_view(log[0].text, static_cast<size_t>(log[0].textLength)), c.text)
        << c.model;
    reset();
    journal_->release(journal_);
    useJournal();
  }
}

// A log smoothing model on a series with a value of 0 fails alone with warning 0x857FFA58 and
// "Bad transform" (4000); an AUTO transform chooses the levels instead, unwarned.
TEST_F(CandidateRulesTest, ASmoothingTransformTheSeriesRefusesIsWarnedAbout) {
  std::vector<double> y = series(30);
  y[7] = 0.0;
  for (const bool automatic : {false, true}) {
    const std::string model = automatic ? "autosimple" : "logsimple";
    runList("<ModelSelection><ModelSpec file=\"" + model +
                "\"/><ModelSpec file=\"simple\"/><Holdout absolute=\"5\"/></ModelSelection>",
            y);
    EXPECT_EQ(runStatus_, 0) << model;
    EXPECT_EQ(countId(0x857FFA58u), automatic ? 0u : 1u) << model;
    const auto log = outlogOf(host::toUtf16(model));
    if (automatic) {
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(selectRow(u"autosimple").fitOutcome, 1);
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].status, 4000.0);
      EXPECT_EQ(std::u16string_view(log[0].text, static_cast<size_t>(log[0].textLength)),
                u"Bad transform");
    }
    reset();
    journal_->release(journal_);
    useJournal();
  }
}

// A BEST smoothing model keeps the form its selection chose when it forecasts: a series that
// wanders about a level and then climbs in its holdout would make a choice on all of it take a
// trend; the forecast pass fits the selection's form again (the same estimate rows).
TEST_F(CandidateRulesTest, ABestSmoothingModelForecastsWithTheFormItsSelectionChose) {
  options_.wantCandidateEstimates = 1;
  std::vector<double> y(48);
  for (size_t t = 0; t < 48; ++t)
    y[t] = t < 36 ? 50 + 2 * std::sin(1.7 * static_cast<double>(t))
                  : 50 + 6.0 * static_cast<double>(t - 35);
  runList(R"(<ModelSelection><ModelSpec file="best"/><Holdout absolute="12"/></ModelSelection>)",
          y);
  ASSERT_EQ(runStatus_, 0);
  std::vector<std::u16string> selected, forecast;
  for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultCandidateEstimates))
    selected.emplace_back(mgrNameText(row.component));
  for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultOutest))
    forecast.emplace_back(mgrNameText(row.component));
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(forecast, selected);
}

// ARIMA and UCM models without a label of their own take the label their engine composes, with
// the series name in it.
TEST_F(CandidateRulesTest, ArimaAndUcmModelsComposeTheirLabels) {
  runList(R"(<ModelSelection><ModelSpec file="ar1"/><ModelSpec file="ucmll"/>
             <Holdout absolute="5"/></ModelSelection>)",
          series(40));
  ASSERT_EQ(runStatus_, 0);
  const std::u16string arima(mgrLabelText(selectRow(u"ar1").label));
  EXPECT_EQ(arima.rfind(u"ARIMA: ", 0), 0u) << std::string(arima.begin(), arima.end());
  EXPECT_NE(arima.find(u"sales"), std::u16string::npos);
  EXPECT_EQ(arima.find(u"%"), std::u16string::npos);
  const std::u16string ucm(mgrLabelText(selectRow(u"ucmll").label));
  EXPECT_NE(ucm.find(u"sales"), std::u16string::npos) << std::string(ucm.begin(), ucm.end());
  EXPECT_EQ(ucm.find(u"%"), std::u16string::npos);
}

// A differenced ARIMA model on fewer values than the options' trend minimum is left out in
// every run mode (the same model form without differencing is fitted); with enough values it is
// fitted and described as a trend model.
TEST_F(CandidateRulesTest, ADifferencedModelNeedsTheTrendMinimum) {
  trendMinimum_ = 100;
  runList(R"(<ModelSelection><ModelSpec file="ima"/><ModelSpec file="ar1"/>
             <Holdout absolute="5"/></ModelSelection>)",
          series(40));
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(selectRow(u"ima").fitOutcome, 2);
  EXPECT_EQ(mgrNameText(selectRow(u"ima").note), u"too few values for a trend");
  EXPECT_EQ(selectRow(u"ar1").fitOutcome, 1);
  reset();
  runMode_ = 2;
  runList(R"(<ModelSelection><ModelSpec file="ima"/></ModelSelection>)", series(40));
  EXPECT_EQ(session_->block->view->defaultListUsed, 1);
  reset();
  trendMinimum_ = 1;
  options_.wantOutModelInfo = 1;
  runList(R"(<ModelSelection><ModelSpec file="ima"/></ModelSelection>)", series(40));
  ASSERT_EQ(runStatus_, 0);
  const auto info = rows<OutModelInfoRow>(kMgrResultOutModelInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(mgrNameText(info[0].family), u"ARIMA");
  EXPECT_EQ(info[0].descCodes[1], 1);  // TREND
}

// Predictions asked for beyond an ARIMA or UCM model's span (data and LEAD) are the special
// missing value ".F"; the other series are the ordinary missing value there.
TEST_F(CandidateRulesTest, PredictionsBeyondTheSpanAreMarkedF) {
  const auto bits = [](double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (const char* model : {"ar1", "ucmll"}) {
    runList(std::string("<ModelSelection><ModelSpec file=\"") + model +
                "\"/><Holdout absolute=\"4\"/></ModelSelection>",
            series(40));
    ASSERT_EQ(runStatus_, 0) << model;
    // 40 values and a LEAD of 3: positions 43 and 44 lie beyond the span.
    std::vector<double> predicted(45), stderrs(45);
    ASSERT_EQ(session_->block->getSeriesArrays(session_, 45, nullptr, predicted.data(), nullptr,
                                               nullptr, nullptr, stderrs.data(), nullptr, nullptr),
              0);
    EXPECT_FALSE(rtIsMissing(predicted[42])) << model;
    for (size_t t = 43; t < 45; ++t) {
      EXPECT_EQ(bits(predicted[t]), bits(rtMissingFromChar(u'F'))) << model << t;
      EXPECT_EQ(bits(stderrs[t]), bits(kRtMissing)) << model << t;
    }
    reset();
  }
}

// The inactive model: one CONSTANT estimate row of 0 without statistics; its statistics of the
// selection over the holdout, where its predictions are the series itself (every error 0, the
// holdout's h positions counted).
TEST_F(CandidateRulesTest, TheInactiveModelReportsAConstantAndItsHoldoutStatistics) {
  options_.wantCandidateEstimates = 1;
  const std::vector<double> y = series(30);
  runList(R"(<ModelSelection><ModelSpec file="_INACTIVE_"/><ModelSpec file="simple"/>
             <Holdout absolute="6"/><Criterion name="MAE"/></ModelSelection>)",
          y);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(selectRow(u"_INACTIVE_").value, 0.0);
  bool constant = false;
  for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultCandidateEstimates)) {
    if (mgrNameText(row.model) != u"_INACTIVE_") continue;
    EXPECT_FALSE(constant) << "one row";
    constant = true;
    EXPECT_EQ(mgrNameText(row.parameter), u"CONSTANT");
    EXPECT_EQ(row.estimate, 0.0);
    EXPECT_TRUE(rtIsMissing(row.standardError));
    EXPECT_TRUE(rtIsMissing(row.pValue));
    // The series is its own untransformed dependent; the row is labelled by the model's name,
    // not by the "Predefined Model" label the selection tables show.
    EXPECT_EQ(mgrNameText(row.modelVar), u"Y");
    EXPECT_EQ(mgrNameText(row.variable), mgrNameText(row.series));
    EXPECT_FALSE(mgrNameText(row.variable).empty());
    EXPECT_EQ(mgrNameText(row.varType), u"DEPENDENT");
    EXPECT_EQ(mgrNameText(row.transform), u"NONE");
    EXPECT_EQ(std::u16string(mgrLabelText(row.label)), u"_INACTIVE_");
  }
  EXPECT_TRUE(constant);
  bool found = false;
  for (const OutstatSelectRow& row : rows<OutstatSelectRow>(kMgrResultOutstatSelect)) {
    if (mgrNameText(row.model) != u"_INACTIVE_") continue;
    found = true;
    EXPECT_EQ(std::u16string_view(row.region, static_cast<size_t>(row.regionLength)), u"FORECAST");
    EXPECT_EQ(row.fit.nobs, 6);
    EXPECT_EQ(row.fit.SSE, 0.0);
    // The mean of the six actual values of the holdout.
    double mean = 0;
    for (size_t t = 24; t < 30; ++t) mean += y[t] / 6;
    EXPECT_NEAR(row.fit.meanActual, mean, 1e-12);
  }
  EXPECT_TRUE(found);
}

// Run mode 4 holds a smoothing weight as given: its row of the estimates table carries the value
// and no statistics, since nothing was estimated (OUTEST has no rows in that mode).
TEST_F(CandidateRulesTest, AHeldSmoothingWeightHasNoStatistics) {
  struct Store {
    MgrParameterStore store{this, find};
    MgrParameterEntry entry{};
    static int32_t find(void* context, const char16_t*, int32_t, const char16_t*, int32_t,
                        const char16_t*, int32_t, const MgrParameterEntry** entries,
                        int32_t* count) {
      *entries = &static_cast<Store*>(context)->entry;
      *count = 1;
      return 0;
    }
  } given;
  given.entry.componentLength = given.entry.parameterLength = 5;
  std::copy_n(u"LEVEL", 5, given.entry.component);
  std::copy_n(u"LEVEL", 5, given.entry.parameter);
  given.entry.values[0] = 0.5;
  parameters_ = &given.store;
  runMode_ = 4;
  options_.wantEstimates = 1;
  runList(R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", series(30));
  ASSERT_EQ(runStatus_, 0);
  EXPECT_TRUE(messageIds().empty());
  EXPECT_TRUE(rows<EstimatesRow>(kMgrResultOutest).empty());
  const auto estimates = rows<EstimatesRow>(kMgrResultEstimates);
  ASSERT_EQ(estimates.size(), 1u);
  EXPECT_EQ(estimates[0].estimate, 0.5);
  EXPECT_TRUE(rtIsMissing(estimates[0].standardError));
  EXPECT_TRUE(rtIsMissing(estimates[0].tValue));
  EXPECT_TRUE(rtIsMissing(estimates[0].pValue));
}

}  // namespace
