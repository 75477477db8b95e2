// The output rows of a modelled series read back from a session (OUTEST and the estimates
// tables with where each parameter belongs, OUTMODELINFO by name, OUTSTAT over the fit span
// and the values held back, OUTSUM with its LEAD forecasts), and the single rows a series
// without a model leaves.
#include "manager/series_outputs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "manager/output_rows.h"
#include "manager/session_state.h"
#include "manager_run_fixture.h"

namespace {

constexpr char kLinear[] = R"(<ESMSpec version="1.0"><ESMSpecTable modelCode="LINEAR"
    selectionCode="RMSE" name="LINEAR" label="Holt"><ESMTransform code="NONE"/></ESMSpecTable>
    </ESMSpec>)";

class SeriesOutputsTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["LINEAR"] = {'4', host::toUtf16(kLinear)};
  }
  // Every record of a result table, as raw bytes of the table's record size.
  std::vector<std::vector<unsigned char>> records(int32_t id) {
    void* out = nullptr;
    EXPECT_EQ(session_->block->getResult(session_, id, &out), 0);
    std::vector<std::vector<unsigned char>> all;
    auto* table = static_cast<NamedRecordTable*>(out);
    if (table == nullptr) return all;
    struct Read {
      std::vector<std::vector<unsigned char>>* all;
      int32_t size;
    } read{&all, table->recordSize};
    rtTableForEach(
        table,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          auto& r = *static_cast<Read*>(argument);
          const auto* bytes = static_cast<const unsigned char*>(record);
          r.all->emplace_back(bytes, bytes + r.size);
          return kRtVisitUnchanged;
        },
        &read);
    return all;
  }
  template <typename Row>
  std::vector<Row> rows(int32_t id) {
    std::vector<Row> out;
    for (const auto& bytes : records(id)) {
      Row row;
      std::memcpy(&row, bytes.data(), sizeof row);
      out.push_back(row);
    }
    return out;
  }
  static std::u16string text(const MgrNameField& field) {
    return std::u16string(mgrNameText(field));
  }
  static std::u16string region(const OutstatRow& row) {
    return std::u16string(row.region, static_cast<size_t>(row.regionLength));
  }
};

// A trended series of 40 with the last 6 held back (BACK 6) and LEAD 3, two smoothing models
// in the list: the rows name the list, the model, its family and its variable; the FORECAST row
// measures the six held-back values against the predictions the session hands out for them,
// and OUTSUM carries the LEAD forecasts beyond the data.
TEST_F(SeriesOutputsTest, AModelledSeriesDescribesItsModelAndItsHeldBackForecasts) {
  std::vector<double> y(40);
  for (size_t t = 0; t < y.size(); ++t) y[t] = 10 + 0.5 * t + (t % 3 == 0 ? 1 : -0.5);
  documents_["SIMPLE"] = {'4', host::toUtf16(R"(<ESMSpec version="1.0"><ESMSpecTable
      modelCode="SIMPLE" selectionCode="RMSE" name="SIMPLE" label="Simple">
      <ESMTransform code="NONE"/></ESMSpecTable></ESMSpec>)")};
  options_.back = 6;
  options_.wantOutsum = options_.wantOutModelInfo = options_.wantEstimates = 1;
  options_.wantCandidateEstimates = options_.wantModelSelect = 1;
  runList(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="linear"/>
      <Holdout absolute="4"/><Criterion name="RMSE"/></ModelSelection>)",
          y);
  ASSERT_EQ(runStatus_, 0);
  const std::u16string chosen(session_->block->selected->name,
                              static_cast<size_t>(session_->block->selected->nameLength));

  const auto outest = rows<EstimatesRow>(kMgrResultOutest);
  ASSERT_FALSE(outest.empty());
  for (const EstimatesRow& row : outest) {
    EXPECT_EQ(text(row.series), u"sales");
    EXPECT_EQ(text(row.model), chosen);
    EXPECT_EQ(text(row.selection), u"LIST");
    EXPECT_EQ(text(row.variable), u"sales");
    EXPECT_EQ(text(row.varType), u"DEPENDENT");
    EXPECT_EQ(row.modelKind, kMgrNodeEsm);
    EXPECT_EQ(row.status, 0);
    EXPECT_EQ(std::u16string(mgrLabelText(row.label)), chosen == u"linear" ? u"Holt" : u"Simple");
  }
  // The estimates tables number the models: the chosen one 0 (the list then takes 1); the
  // candidates 0 and 1 in list order.
  for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultEstimates))
    EXPECT_EQ(row.modelNumber, 0);
  std::vector<int32_t> numbers;
  for (const EstimatesRow& row : rows<EstimatesRow>(kMgrResultCandidateEstimates))
    if (numbers.empty() || numbers.back() != row.modelNumber) numbers.push_back(row.modelNumber);
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1}));

  const auto info = rows<OutModelInfoRow>(kMgrResultOutModelInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(text(info[0].model), chosen);
  EXPECT_EQ(text(info[0].family), u"ESM");
  EXPECT_EQ(text(info[0].transform), u"NONE");
  EXPECT_EQ(info[0].status, 0);
  EXPECT_EQ(text(info[0].modelText), chosen == u"linear" ? u"Holt" : u"Simple");

  // The predictions the session hands out: the held-back stretch 34 .. 39, then LEAD 3.
  std::vector<double> predicted(43);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, 43, nullptr, predicted.data(), nullptr,
                                             nullptr, nullptr, nullptr, &first, &count),
            0);
  double sse = 0;
  for (size_t t = 34; t < 40; ++t) sse += (y[t] - predicted[t]) * (y[t] - predicted[t]);
  const auto stats = rows<OutstatRow>(kMgrResultOutstat);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(region(stats[0]), u"FIT");
  EXPECT_EQ(region(stats[1]), u"FORECAST");
  EXPECT_EQ(text(stats[1].model), chosen);
  EXPECT_EQ(stats[1].fit.nobs, 6);
  EXPECT_EQ(stats[1].counts[5], 0);  // no parameters are estimated on the held-back values
  EXPECT_NEAR(stats[1].fit.SSE, sse, 1e-9 * sse);
  EXPECT_EQ(stats[0].counts[0], stats[0].fit.dfError);

  const auto summaries = records(kMgrResultOutsum);
  ASSERT_EQ(summaries.size(), 1u);
  ASSERT_EQ(summaries[0].size(), 176u + 3 * 8);
  OutsumRow summary;
  std::memcpy(&summary, summaries[0].data(), sizeof summary);
  EXPECT_EQ(summary.lead, 3);
  EXPECT_EQ(summary.nobs, 34);  // the values up to the held-back ones
  EXPECT_EQ(summary.n, 34);
  double sum = 0;
  for (size_t t = 0; t < 34; ++t) sum += y[t];
  EXPECT_NEAR(summary.summary.sum, sum, 1e-9 * sum);
  for (size_t h = 0; h < 3; ++h) {
    double forecast = 0;
    std::memcpy(&forecast, summaries[0].data() + 176 + 8 * h, 8);
    EXPECT_DOUBLE_EQ(forecast, predicted[40 + h]) << h;
  }
}

// A series without a value ends without a model: one OUTEST row with the status code and no
// estimates, one OUTMODELINFO row of family "NONE", one blank OUTSTATSELECT row.
TEST_F(SeriesOutputsTest, ASeriesWithoutAModelLeavesItsFallbackRows) {
  options_.wantOutModelInfo = options_.wantOutstatSelect = 1;
  const double m = kRtMissing;
  runList(R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", {m, m, m, m, m});
  EXPECT_EQ(runStatus_, kMgrDefaultListUsed);
  const auto outest = rows<EstimatesRow>(kMgrResultOutest);
  ASSERT_EQ(outest.size(), 1u);
  EXPECT_EQ(text(outest[0].model), u"");
  EXPECT_EQ(text(outest[0].variable), u"sales");
  EXPECT_EQ(text(outest[0].modelVar), u"Y");
  EXPECT_EQ(text(outest[0].varType), u"DEPENDENT");
  EXPECT_EQ(text(outest[0].selection), u"sales");
  EXPECT_EQ(outest[0].status, kMgrLogInsufficientData);
  for (double v : {outest[0].estimate, outest[0].standardError, outest[0].tValue, outest[0].pValue})
    EXPECT_TRUE(rtIsMissing(v));
  const auto info = rows<OutModelInfoRow>(kMgrResultOutModelInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(text(info[0].family), u"NONE");
  EXPECT_EQ(text(info[0].transform), u"NONE");
  EXPECT_EQ(text(info[0].modelText), u"");
  EXPECT_EQ(info[0].status, kMgrLogInsufficientData);
  for (double code : info[0].descCodes) EXPECT_EQ(code, 0);
  const auto select = rows<OutstatSelectRow>(kMgrResultOutstatSelect);
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(std::u16string(select[0].region, 3), u"FIT");
  EXPECT_EQ(text(select[0].selection), u"sales");
  EXPECT_TRUE(rtIsMissing(select[0].fit.SSE));
  EXPECT_TRUE(rtIsMissing(select[0].fit.MINPPE));
  EXPECT_EQ(select[0].fit.reservedCounts[0], 0);
}

// A combination chosen from a list: OUTEST holds the sources' rows, named as selected by the
// combination, then the combination's weights, named as selected by the list.
TEST_F(SeriesOutputsTest, ACombinationWritesItsSourcesRowsBeforeItsOwn) {
  documents_["COMBO"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
  std::vector<double> y(40);
  for (size_t t = 0; t < y.size(); ++t) y[t] = 10 + 0.5 * t + (t % 3 == 0 ? 1 : -0.5);
  runList(R"(<ModelSelection><ModelSpec file="combo"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  const auto outest = rows<EstimatesRow>(kMgrResultOutest);
  std::vector<std::u16string> models;
  for (const EstimatesRow& row : outest)
    if (models.empty() || models.back() != text(row.model)) models.push_back(text(row.model));
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0], u"simple");
  EXPECT_EQ(models[1], u"linear");
  const std::u16string combination = models[2];
  for (const EstimatesRow& row : outest) {
    const bool own = text(row.model) == combination;
    EXPECT_EQ(row.modelKind, own ? kMgrNodeCombination : kMgrNodeEsm);
    EXPECT_EQ(text(row.selection), own ? u"LIST" : combination);
    if (own) {
      EXPECT_EQ(text(row.parameter), u"WEIGHT");
      EXPECT_DOUBLE_EQ(row.estimate, 0.5);
    }
  }
}

// An intermittent-demand model's OUTSUM counts the positions from the first to the last
// observed value (here 38 of the 40, the first two missing) and the missing values between them
// (one); 37 values are present.
TEST_F(SeriesOutputsTest, AnIntermittentSeriesIsCountedFromItsFirstToItsLastValue) {
  documents_["IDMBEST"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDMBEST">
      <IDMSpecTable modelCode="BEST" selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)")};
  const double m = kRtMissing;
  std::vector<double> y(40, 0.0);
  for (size_t t = 3; t < y.size(); t += 4) y[t] = 2.0 + static_cast<double>(t % 3);
  y[0] = y[1] = y[20] = m;
  options_.wantOutsum = 1;
  runList(R"(<ModelSelection><ModelSpec file="idmbest"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  ASSERT_EQ(session_->block->selected->nodeType, kMgrNodeIdm);
  const auto summaries = records(kMgrResultOutsum);
  ASSERT_EQ(summaries.size(), 1u);
  OutsumRow summary;
  std::memcpy(&summary, summaries[0].data(), sizeof summary);
  EXPECT_EQ(summary.nobs, 38);
  EXPECT_EQ(summary.nmiss, 1);
  EXPECT_EQ(summary.n, 37);
}

// An END date after the data: monthly values from January 1960 to December 1961 (24), END
// June 1962 (day 882): the series runs through 30 positions, the last six missing, and the
// forecasts start after the END date.
TEST_F(SeriesOutputsTest, AnEndDateAfterTheDataMovesTheForecastOrigin) {
  endDate_ = 882;  // 1962-06-01: 366 + 365 + 31 + 28 + 31 + 30 + 31 days after 1960-01-01
  std::vector<double> y(24);
  for (size_t t = 0; t < y.size(); ++t) y[t] = 10 + 0.5 * t + (t % 3 == 0 ? 1 : -0.5);
  options_.wantOutsum = 1;
  runList(R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(session_->block->spans[2], 30);
  EXPECT_EQ(session_->block->spans[3], 30);
  std::vector<double> predicted(33);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, 33, nullptr, predicted.data(), nullptr,
                                             nullptr, nullptr, nullptr, &first, &count),
            0);
  EXPECT_EQ(first, 30);
  for (size_t t = 30; t < 33; ++t) EXPECT_FALSE(rtIsMissing(predicted[t])) << t;
}

// The model names a default forecast carries in the fallback rows, by kind.
TEST(FallbackRows, TheModelIsNamedByTheKindOfForecast) {
  MgrSessionState s;
  s.series.name = std::u16string(u"y");  // moved in: GCC 12 at -O3 misreads the copy (-Wrestrict)
  s.options.wantOutest = s.options.wantOutModelInfo = 1;
  host::HostOptions options;
  options.readEnvironment = false;
  auto host = host::Host::create(options);
  HostServices* services = host->services();
  const uint8_t record[24] = {};
  HostPool* pool = services->createPool(services, record, nullptr, "test");
  rtTableInit(&s.tables.outest, pool, sizeof(EstimatesRow), u"OUTEST", 6);
  rtTableInit(&s.tables.outModelInfo, pool, sizeof(OutModelInfoRow), u"OUTMODELINFO", 12);
  for (int32_t kind : {kMgrKindMean, kMgrKindZeros, kMgrKindNoModel}) {
    mgrWriteFallbackEstimate(s, kind, u"", 3007);
    mgrWriteFallbackModelInfo(s, kind, 3007);
  }
  std::vector<std::u16string> models;
  const auto collect = [](NamedRecordTable*, void* argument, void* record) -> int32_t {
    static_cast<std::vector<std::u16string>*>(argument)->emplace_back(
        mgrNameText(static_cast<const EstimatesRow*>(record)->model));
    return kRtVisitUnchanged;
  };
  rtTableForEach(&s.tables.outest, collect, &models);
  EXPECT_EQ(models, (std::vector<std::u16string>{u"_MEAN_", u"_ZERO_", u""}));
  models.clear();
  rtTableForEach(
      &s.tables.outModelInfo,
      [](NamedRecordTable*, void* argument, void* record) -> int32_t {
        static_cast<std::vector<std::u16string>*>(argument)->emplace_back(
            mgrNameText(static_cast<const OutModelInfoRow*>(record)->model));
        return kRtVisitUnchanged;
      },
      &models);
  EXPECT_EQ(models, (std::vector<std::u16string>{u"_MEAN_", u"_ZERO_", u""}));
  pool->release(pool);
}

}  // namespace

namespace {

// OUTSTAT's FIT row measures the chosen model's predictions as the series fetch hands them out
// (the same arrays a caller reads), against the series, over the fit span: from the first
// position, or from the first present value when the span rule's bit 0 says the fit starts
// there, up to the usable observations; with the model's parameter count (SIMPLE: 1). The
// reference below sums the squared errors of the positions where both values are present.
TEST_F(SeriesOutputsTest, TheFitRowMeasuresTheFetchedPredictionsOverTheFitSpan) {
  std::vector<double> y(40, kRtMissing);
  for (int t = 3; t < 40; ++t) y[static_cast<size_t>(t)] = 30 + 0.3 * t + 2 * std::sin(t * 0.8);
  for (const int32_t rule : {0, 1}) {
    spanRule_ = rule;
    runList(R"(<ModelSelection><ModelSpec file="simple"/><Holdout absolute="4"/>
        </ModelSelection>)",
            y);
    ASSERT_EQ(runStatus_, 0) << rule;
    std::vector<double> predicted(43, kRtMissing);
    ASSERT_EQ(session_->block->getSeriesArrays(session_, 43, nullptr, predicted.data(), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    const size_t start = rule == 1 ? 3 : 0;
    double sse = 0;
    int pairs = 0;
    for (size_t t = start; t < 40; ++t) {
      if (rtIsMissing(y[t]) || rtIsMissing(predicted[t])) continue;
      sse += (y[t] - predicted[t]) * (y[t] - predicted[t]);
      ++pairs;
    }
    const auto stats = rows<OutstatRow>(kMgrResultOutstat);
    ASSERT_EQ(stats.size(), 1u) << rule;
    const FitStatistics& fit = stats[0].fit;
    EXPECT_EQ(std::u16string(stats[0].region, 3), u"FIT");
    EXPECT_EQ(fit.nobs, 40 - static_cast<int>(start)) << rule;
    EXPECT_EQ(fit.nmissActual, rule == 1 ? 0 : 3) << rule;
    EXPECT_EQ(fit.nparms, 1);
    EXPECT_EQ(fit.dfError, pairs - 1) << rule;
    EXPECT_NEAR(fit.SSE, sse, 1e-9 * sse) << rule;
    EXPECT_NEAR(fit.MSE, sse / pairs, 1e-9 * sse) << rule;
    EXPECT_EQ(stats[0].counts[2], 40 - static_cast<double>(start));
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

// With BACK, an intermittent-demand model's FORECAST row measures the demand sizes held back,
// not the periods: demands at every fourth period (2, 6, ..., 46) of 48, BACK 8 holds back the
// periods 40 to 47, which close two demand records (at 42 and 46); no parameters are counted.
TEST_F(SeriesOutputsTest, AnIntermittentModelsHeldBackRowMeasuresItsDemandRecords) {
  documents_["IDM"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDM"><IDMSpecTable
      modelCode="CROSTON" selectionCode="RMSE" base="0"/></IDMSpec>)")};
  options_.back = 8;
  std::vector<double> y(48, 0.0);
  for (int t = 2; t < 48; t += 4) y[static_cast<size_t>(t)] = 3.0 + t % 3;
  runList(R"(<ModelSelection><ModelSpec file="idm"/></ModelSelection>)", y);
  ASSERT_EQ(runStatus_, 0);
  const auto stats = rows<OutstatRow>(kMgrResultOutstat);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(std::u16string(stats[1].region, 8), u"FORECAST");
  EXPECT_EQ(stats[1].fit.nobs, 2);
  EXPECT_EQ(stats[1].fit.nparms, 0);
}

// An OUTSTATSELECT row carries its candidate's label and the six leading counts of its
// statistics as doubles.
TEST_F(SeriesOutputsTest, ACandidatesSelectRowHasItsLabelAndCounts) {
  options_.wantOutstatSelect = 1;
  runList(R"(<ModelSelection><ModelSpec file="simple"/><ModelSpec file="linear"/>
      <Holdout absolute="4"/></ModelSelection>)",
          series(30));
  ASSERT_EQ(runStatus_, 0);
  const auto select = rows<OutstatSelectRow>(kMgrResultOutstatSelect);
  ASSERT_EQ(select.size(), 2u);
  for (const OutstatSelectRow& row : select) {
    const FitStatistics& f = row.fit;
    const int32_t counts[6] = {f.dfError,     f.nobsSpan,       f.nobs,
                               f.nmissActual, f.nmissPredicted, f.nparms};
    ASSERT_GT(counts[0], 0);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(row.counts[k], counts[k]) << k;
  }
  // The holdout of 4: the counts are those of the 4 values forecast.
  EXPECT_EQ(select[1].counts[2], 4);
  EXPECT_EQ(text(select[1].model), u"linear");
  EXPECT_EQ(std::u16string(select[1].label.units, static_cast<size_t>(select[1].label.length)),
            u"Holt");
}

}  // namespace

namespace {

// OUTMODELINFO describes the chosen model of every family: its family, the transform of the
// dependent series and the codes seasonal, trend, inputs, mapped events and outlier events.
// Expected values by the rules: a UCM model its dependent's transform and whether it has a
// slope (trend); an intermittent-demand model no transform, season, trend or inputs; a
// combination the transform its sources share ("UNKNOWN" when they differ) and each code 1
// when a source's is (SIMPLE: no trend; LINEAR: trend).
struct DescribedFamily {
  const char* name;
  std::string list;   // the list's members
  bool intermittent;  // the series: demand with zeros between, else a smooth positive one
  const char* family;
  const char* transform;
  std::array<double, 5> codes;
};

class ModelDescriptionTest : public SeriesOutputsTest,
                             public ::testing::WithParamInterface<DescribedFamily> {
 protected:
  void SetUp() override {
    SeriesOutputsTest::SetUp();
    documents_["UCMLEVEL"] = {'H', host::toUtf16(R"(<UCMSpec version="1"><Dependent
        symbol="sales"/><Irregular/><Level/></UCMSpec>)")};
    documents_["UCMLOGTREND"] = {'H', host::toUtf16(R"(<UCMSpec version="1"><Dependent
        symbol="sales"><Transformation transform="LOG"/></Dependent><Irregular/><Level/>
        <Slope/></UCMSpec>)")};
    documents_["IDM"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDM"><IDMSpecTable
        modelCode="BEST" selectionCode="RMSE" base="0"/></IDMSpec>)")};
    documents_["IDM2"] = {'C', host::toUtf16(R"(<IDMSpec version="1.0" name="IDM2"><IDMSpecTable
        modelCode="BEST" selectionCode="RMSE" base="0"/></IDMSpec>)")};
    documents_["PLAIN"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
        <ModelSpec file="linear"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
    documents_["MIXED"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="simple"/>
        <ModelSpec file="ucmlogtrend"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
    documents_["DEMANDS"] = {'I', host::toUtf16(R"(<ModelCombination><ModelSpec file="idm"/>
        <ModelSpec file="idm2"/><WeightMethod name="AVERAGE"/></ModelCombination>)")};
  }
};

TEST_P(ModelDescriptionTest, OutModelInfoDescribesTheChosenModel) {
  const DescribedFamily& c = GetParam();
  options_.wantOutModelInfo = 1;
  std::vector<double> y(48, 0.0);
  for (int t = 0; t < 48; ++t)
    y[static_cast<size_t>(t)] =
        c.intermittent ? (t % 4 == 2 ? 2.0 + t % 5 : 0.0) : 50 + 0.5 * t + 3 * std::sin(t * 0.9);
  runList("<ModelSelection>" + c.list + "<Holdout absolute=\"6\"/></ModelSelection>", y);
  ASSERT_EQ(runStatus_, 0);
  const auto info = rows<OutModelInfoRow>(kMgrResultOutModelInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(text(info[0].family), host::toUtf16(c.family));
  EXPECT_EQ(text(info[0].transform), host::toUtf16(c.transform));
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(info[0].descCodes[k], c.codes[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Families, ModelDescriptionTest,
    ::testing::Values(
        DescribedFamily{
            "UcmLevel", R"(<ModelSpec file="ucmlevel"/>)", false, "UCM", "NONE", {0, 0, 0, 0, 0}},
        DescribedFamily{"UcmLogTrend",
                        R"(<ModelSpec file="ucmlogtrend"/>)",
                        false,
                        "UCM",
                        "LOG",
                        {0, 1, 0, 0, 0}},
        DescribedFamily{"Idm", R"(<ModelSpec file="idm"/>)", true, "IDM", "NONE", {0, 0, 0, 0, 0}},
        DescribedFamily{"Combination",
                        R"(<ModelSpec file="plain"/>)",
                        false,
                        "COMBINED",
                        "NONE",
                        {0, 1, 0, 0, 0}},
        DescribedFamily{"CombinationOfTransforms",
                        R"(<ModelSpec file="mixed"/>)",
                        false,
                        "COMBINED",
                        "UNKNOWN",
                        {0, 1, 0, 0, 0}},
        DescribedFamily{"IntermittentCombination",
                        R"(<ModelSpec file="demands"/>)",
                        true,
                        "COMBINED",
                        "NONE",
                        {0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<DescribedFamily>& info) { return info.param.name; });

}  // namespace
