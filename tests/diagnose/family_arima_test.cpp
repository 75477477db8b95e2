// The ARIMA family tasks of a diagnosis session: the log airline series gets the airline model,
// whose ARIMAXSpec reads back and fits in the ARIMA engine with R's estimates; driver deaths
// with the seat-belt law select the law in both families; a series too short reports why; the
// tables follow the table level; an abort ends the task with its status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "diagnose/family_arima_result.h"
#include "diagnose/family_tasks.h"
#include "host/platform/host.h"
#include "runtime/missing.h"
#include "spec/spec_fixture.h"
#include "support/example_data.h"
#include "support/run_command.h"

namespace {

using spec_test::kUtf16;

// Two columns of a data set: the rows where the first is present.
struct TwoColumns {
  std::vector<double> first, second;
};
TwoColumns readColumns(const std::string& file) {
  std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/" + file);
  TwoColumns out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string date, a, b;
    std::getline(fields, date, ',');
    std::getline(fields, a, ',');
    std::getline(fields, b, ',');
    if (a.empty() || a == ".") continue;
    out.first.push_back(std::stod(a));
    out.second.push_back(b.empty() ? kRtMissing : std::stod(b));
  }
  return out;
}

class FamilyArimaTest : public spec_test::SpecReaderTest {
 protected:
  void SetUp() override {
    spec_test::SpecReaderTest::SetUp();
    state_ = std::make_unique<DiagSessionState>();
    DiagSessionState& s = *state_;
    s.host = host_->services();
    s.pool = pool_;
    s.workObjects.host = s.host;
    s.settings.criterionCode = 3;  // RMSE
    s.settings.significance = 0.05;
    s.settings.tableLevel = 2;
    // The caller's options: unit-root tests of both roots at 5 % with up to 12 augmenting
    // lags; the option block's defaults for the orders and outliers; SCAN identification.
    s.unitRootOptions = {1, 0, 2, 0, 12, 0, 0.05};
    DiagArimaOptions& o = s.arimaOptions;
    o.longArMin = 1;
    o.longArMax = 12;
    o.pMax = o.qMax = 3;
    o.seasonalPMax = o.seasonalQMax = 2;
    o.identificationSignificance = 0.05;
    o.identificationMethod = 1;
    o.estimationMethod = 1;  // ML
    o.outlierMode = 2;
    o.maxOutliers = 2;
    o.outlierSignificance = 0.05;
    o.maxOutlierFraction = 0.02;
    s.transformOptions.forecastOption = 2;
    s.transformOptions.parameter = kRtMissing;
    s.idmOptions.intermittencyThreshold = 2.0;
  }
  void TearDown() override {
    dgObjectPoolReset(&state_->workObjects);
    state_.reset();
    spec_test::SpecReaderTest::TearDown();
  }
  // The prepared series as the driver leaves it (no missing values here).
  void prepare(const std::vector<double>& y, int32_t season, std::u16string_view name) {
    DiagSessionState& s = *state_;
    s.settings.seasonality = season;
    s.series.a = s.series.b = s.series.c = y;
    s.series.n = static_cast<int64_t>(y.size());
    s.series.season = season;
    s.series.last = s.series.n - 1;
    s.series.maxOutliers = 2;
    dgPutName(&s.variableName, name);
  }
  int32_t runArima() { return run(kDgSlotArima); }
  int32_t runRegArima() { return run(kDgSlotArimax); }
  int32_t run(int32_t slot) {
    DiagFamilyContext context{*state_, state_->families[static_cast<size_t>(slot)]};
    return slot == kDgSlotArima ? dgDiagnoseArimaFamily(context) : dgDiagnoseArimaxFamily(context);
  }
  NamedRecordTable* table(const DiagFamilyQueries& q, int32_t kind) {
    NamedRecordTable* t = nullptr;
    EXPECT_EQ(q.familyInfo(*state_, kind, &t), 0);
    return t;
  }
  template <typename Row>
  std::vector<Row> rows(NamedRecordTable* t) {
    std::vector<Row> out;
    if (t == nullptr) return out;
    rtTableForEach(
        t,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<Row>*>(argument)->push_back(*static_cast<Row*>(record));
          return kRtVisitUnchanged;
        },
        &out);
    return out;
  }
  // The chosen model's ARIMAXSpec text, written to a file of the test; empty on failure.
  std::string writeSpec(const DiagFamilyQueries& q, const std::string& stem) {
    char16_t* text = nullptr;
    int64_t length = 0;
    if (q.specXml(*state_, u"DIAGNOSED", pool_, &text, &length) != 0) return {};
    const std::u16string document(text, static_cast<size_t>(length));
    pool_->free(pool_, text);
    ArimaxSpecRecord* record = nullptr;
    EXPECT_EQ(specReadArimaxSpec(&support_, pool_, kUtf16, document.data(),
                                 static_cast<int64_t>(document.size() * 2), 12, &record),
              0);
    specFreeArimaxSpec(record);
    // The process id keeps two builds' suites that run at once off each other's file.
    const std::string path =
        ::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + ".xml";
    std::ofstream(path, std::ios::binary) << host::toUtf8(document);
    return path;
  }
  std::unique_ptr<DiagSessionState> state_;
};

// The estimate of a parameter in `tidemark fit` output (the row whose second column is the
// parameter's name: component, parameter, variable, factor, lag, shift, estimate), or NaN.
double estimateOf(const std::string& output, const std::string& parameter) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string component, name, variable, factor, lag, shift, estimate;
    fields >> component >> name;
    if (name != parameter) continue;
    fields >> variable >> factor >> lag >> shift >> estimate;
    return std::stod(estimate);
  }
  return std::nan("");
}

std::u16string textOf(int32_t length, const char16_t* units) {
  return std::u16string(units, static_cast<size_t>(std::max(length, 0)));
}

TEST_F(FamilyArimaTest, LogAirlineGetsTheAirlineModelThatFitsInTheEngine) {
  // Box and Jenkins' airline model of log passengers, (0,1,1)(0,1,1)12 without a constant.
  // Its maximum-likelihood fit agrees with R:
  //   arima(log(AirPassengers), order = c(0,1,1), seasonal = c(0,1,1))
  //   gives ma1 = -0.4018, sma1 = -0.5569 (R writes the MA polynomial with a plus sign).
  prepare(test_support::exampleSeries("airline.csv"), 12, u"passengers");
  state_->transform = DiagTransform{1, 0.0, 2};  // the transform test chose LOG
  ASSERT_EQ(runArima(), 0);
  const DiagFamilyResult& family = state_->families[kDgSlotArima];
  EXPECT_TRUE(family.tried);
  ASSERT_TRUE(family.hasModel);
  EXPECT_FALSE(rtIsMissing(family.criterion));

  DiagModelInfo info{};
  ASSERT_EQ(kDgArimaQueries.modelInfo(*state_, &info), 0);
  EXPECT_EQ(std::string(info.modelCode, 18), "102202220000000000");
  EXPECT_EQ(info.criterion, family.criterion);
  EXPECT_EQ(info.inputs + info.events, 0);
  const auto* label = static_cast<const ArimaCountedLabel*>(info.label);
  EXPECT_EQ(textOf(label->length, label->units),
            u"ARIMA: Log( passengers ) ~ D = (1,s)  Q = ((1)(1)s)   NOINT");

  const std::vector<ArimaSpecRow> spec = rows<ArimaSpecRow>(table(kDgArimaQueries, 0));
  ASSERT_EQ(spec.size(), 1u);
  const ArimaSpecRow& row = spec[0];
  EXPECT_EQ(textOf(row.status.length, row.status.units), u"OK");
  EXPECT_EQ(textOf(row.transform.length, row.transform.units), u"LOG");
  EXPECT_EQ(textOf(row.constant.length, row.constant.units), u"NO");
  EXPECT_EQ(textOf(row.criterionName.length, row.criterionName.units), u"RMSE");
  EXPECT_EQ(
      (std::vector<int32_t>{row.p, row.d, row.q, row.seasonalP, row.seasonalD, row.seasonalQ}),
      (std::vector<int32_t>{0, 1, 1, 0, 1, 1}));
  // Table level 2: the SCAN table of the identification, with its ORDERINFO block.
  NamedRecordTable* order = table(kDgArimaQueries, 4);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(rows<OrderSelectRow>(order).size(), 16u);  // p and q from 0 to 3
  DiagCountedName name{};
  ASSERT_EQ(kDgArimaQueries.familyInfo(*state_, 8, &name), 0);
  EXPECT_EQ(dgNameView(name), u"ARIMAX");
  NamedRecordTable* timing = table(kDgArimaQueries, 7);
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(rows<DiagTimingRow>(timing).size(), 8u);

  const std::string path = writeSpec(kDgArimaQueries, "diagnosed_airline");
  ASSERT_FALSE(path.empty());
  const RunResult fit =
      runTidemark("fit " + path + " " + std::string(TM_EXAMPLES_DIR) + "/data/airline.csv");
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  EXPECT_NEAR(estimateOf(fit.output, "MA1_1"), 0.4018, 5e-4) << fit.output;
  EXPECT_NEAR(estimateOf(fit.output, "MA2_12"), 0.5569, 5e-4) << fit.output;
  std::remove(path.c_str());
}

TEST_F(FamilyArimaTest, SeatBeltLawIsSelectedByBothFamilies) {
  // UK drivers killed or seriously injured, log scale, with the seat-belt law of February
  // 1983 as a step input. Both families keep the law; the written specs name it and fit with
  // it as an input. The regression family tests the differencing of its noise series; the
  // ARIMA family is given the airline differencing (on the deaths themselves its tests keep
  // the seasonal root out, and the near-unit seasonal AR factor of that model makes every
  // fit with the law unstable).
  const TwoColumns data = readColumns("ukdriverdeaths.csv");
  prepare(data.first, 12, u"deaths");
  state_->transform = DiagTransform{1, 0.0, 2};
  DiagVariableRecord law{};
  law.name = u"law";
  law.nameLength = 3;
  law.kind = 2;
  law.hasData = 1;
  law.values = data.second.data();
  law.count = static_cast<int64_t>(data.second.size());
  law.first = 0;
  law.last = law.count - 1;
  state_->inputs.push_back({0, 0, 1, &law});
  state_->settings.regressorFlagOption = 3;  // inputs keep the dependent's transform
  for (int32_t slot : {kDgSlotArimax, kDgSlotArima}) {
    SCOPED_TRACE(slot);
    if (slot == kDgSlotArima) state_->unitRootOptions = {0, 1, 2, 1, 12, 0, 0.05};
    const DiagFamilyQueries& q = slot == kDgSlotArima ? kDgArimaQueries : kDgArimaxQueries;
    ASSERT_EQ(run(slot), 0);
    ASSERT_TRUE(state_->families[static_cast<size_t>(slot)].hasModel);
    DiagModelInfo info{};
    ASSERT_EQ(q.modelInfo(*state_, &info), 0);
    EXPECT_EQ(info.inputs, 1);
    const std::vector<ArimaSelectRow> inputs = rows<ArimaSelectRow>(table(q, 3));
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(textOf(inputs[0].selected.length, inputs[0].selected.units), u"YES");
    EXPECT_EQ(dgNameView(inputs[0].variable), u"law");
    const std::string path = writeSpec(q, "diagnosed_seatbelt");
    ASSERT_FALSE(path.empty());
    const RunResult fit = runTidemark("fit " + path + " " + std::string(TM_EXAMPLES_DIR) +
                                      "/data/ukdriverdeaths.csv --var deaths --input law");
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    EXPECT_NE(fit.output.find("law"), std::string::npos) << fit.output;
    if (slot == kDgSlotArima) {
      // The airline model with the law (differenced like the deaths) agrees with R:
      //   arima(log(UKDriverDeaths), order = c(0,1,1), seasonal = c(0,1,1),
      //         xreg = Seatbelts[, "law"])
      //   gives ma1 = -0.6923, sma1 = -0.8816, law = -0.2450.
      EXPECT_NEAR(estimateOf(fit.output, "MA1_1"), 0.6923, 1e-3) << fit.output;
      EXPECT_NEAR(estimateOf(fit.output, "MA2_12"), 0.8816, 1e-3) << fit.output;
      EXPECT_NEAR(estimateOf(fit.output, "SCALE"), -0.2450, 1e-3) << fit.output;
    }
    std::remove(path.c_str());
  }
}

TEST_F(FamilyArimaTest, EventsOnlyEnterAsEventsWithoutAnInputTable) {
  // y_t = 4 step_t + u_t with AR(1) noise (phi 0.5) and a step at position 60, given no
  // differencing. The step, offered as an event, is selected; the event table lists it, no
  // input table is made, and the written spec marks its transfer function as an event.
  std::mt19937 generator(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y, step;
  double u = 0.0;
  for (int t = 0; t < 150; ++t) {
    u = 0.5 * u + normal(generator);
    step.push_back(t >= 60 ? 1.0 : 0.0);
    y.push_back(4.0 * step.back() + u);
  }
  prepare(y, 1, u"sales");
  state_->unitRootOptions = {0, 0, 2, 0, 0, 0, 0.05};
  DiagVariableRecord event{};
  event.name = u"promo&co";
  event.nameLength = 8;
  event.kind = 2;
  event.hasData = 1;
  event.values = step.data();
  event.count = 150;
  event.last = 149;
  state_->eventEntries.push_back({0, 0, 2, &event});
  ASSERT_EQ(runArima(), 0);
  ASSERT_TRUE(state_->families[kDgSlotArima].hasModel);
  const std::vector<ArimaSelectRow> events = rows<ArimaSelectRow>(table(kDgArimaQueries, 2));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 2);
  EXPECT_EQ(textOf(events[0].selected.length, events[0].selected.units), u"YES");
  EXPECT_EQ(table(kDgArimaQueries, 3), nullptr);
  DiagModelInfo info{};
  ASSERT_EQ(kDgArimaQueries.modelInfo(*state_, &info), 0);
  EXPECT_EQ(info.events, 1);
  EXPECT_EQ(info.inputs, 0);
  const std::string path = writeSpec(kDgArimaQueries, "diagnosed_event");
  ASSERT_FALSE(path.empty());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<TFSpec index=\"0\" symbol=\"promo&amp;co\" type=\"EVENT\">"),
            std::string::npos)
      << text.str();
  std::remove(path.c_str());
}

TEST_F(FamilyArimaTest, SeriesTooShortReportsWhy) {
  // Eight monthly values with both differences given: nothing can be fitted. The ARIMASpec
  // row says "Not Enough Data", there is no model, and the model information has no code.
  prepare({112, 118, 132, 129, 121, 135, 148, 148}, 12, u"short");
  state_->unitRootOptions = {0, 1, 2, 1, 0, 0, 0.05};
  ASSERT_EQ(runArima(), 0);
  EXPECT_TRUE(state_->families[kDgSlotArima].tried);
  EXPECT_FALSE(state_->families[kDgSlotArima].hasModel);
  const std::vector<ArimaSpecRow> spec = rows<ArimaSpecRow>(table(kDgArimaQueries, 0));
  ASSERT_EQ(spec.size(), 1u);
  EXPECT_EQ(textOf(spec[0].status.length, spec[0].status.units), u"Not Enough Data");
  DiagModelInfo info{};
  ASSERT_EQ(kDgArimaQueries.modelInfo(*state_, &info), 0);
  EXPECT_EQ(info.modelCode[0], '\0');
  char16_t* text = nullptr;
  int64_t length = 0;
  EXPECT_EQ(kDgArimaQueries.specXml(*state_, u"X", pool_, &text, &length), kDgsNoResult);
  EXPECT_EQ(text, nullptr);
}

TEST_F(FamilyArimaTest, TableLevelZeroMakesOnlyTheOutlierTable) {
  // An additive outlier of 0.3 planted at position 50 of the log airline series: found at
  // every table level; at level 0 no other table is made.
  std::vector<double> y = test_support::exampleSeries("airline.csv");
  y[50] *= std::exp(0.3);
  prepare(y, 12, u"passengers");
  state_->transform = DiagTransform{1, 0.0, 2};
  state_->settings.tableLevel = 0;
  ASSERT_EQ(runArima(), 0);
  ASSERT_TRUE(state_->families[kDgSlotArima].hasModel);
  for (int32_t kind = 0; kind <= 5; ++kind) EXPECT_EQ(table(kDgArimaQueries, kind), nullptr);
  const std::vector<ArimaOutlierRow> outliers = rows<ArimaOutlierRow>(table(kDgArimaQueries, 6));
  ASSERT_GE(outliers.size(), 1u);
  EXPECT_EQ(outliers[0].observation, 51);
  EXPECT_EQ(textOf(outliers[0].type.length, outliers[0].type.units), u"AO");
  EXPECT_EQ(textOf(outliers[0].model.length, outliers[0].model.units), u"ARIMA");
  EXPECT_TRUE(rtIsMissing(outliers[0].date));  // the session has no dates
  DiagModelInfo info{};
  ASSERT_EQ(kDgArimaQueries.modelInfo(*state_, &info), 0);
  EXPECT_EQ(info.outliers, static_cast<int32_t>(outliers.size()));
  ASSERT_NE(info.secondText, nullptr);
}

TEST_F(FamilyArimaTest, AbortEndsTheTaskWithItsStatus) {
  // A cancelled session: both tasks end with the cancel status, tried and without a model;
  // the queries still find their (empty) results.
  prepare(test_support::exampleSeries("airline.csv"), 12, u"passengers");
  dgRecordAbort(*state_, kDgsCancelled);
  for (int32_t slot : {kDgSlotArima, kDgSlotArimax}) {
    EXPECT_EQ(run(slot), kDgsCancelled);
    EXPECT_TRUE(state_->families[static_cast<size_t>(slot)].tried);
    EXPECT_FALSE(state_->families[static_cast<size_t>(slot)].hasModel);
  }
  DiagModelInfo info{};
  EXPECT_EQ(kDgArimaxQueries.modelInfo(*state_, &info), 0);
  EXPECT_EQ(kDgArimaxQueries.familyInfo(*state_, 9, &info), kDgsBadArguments);
}

}  // namespace
