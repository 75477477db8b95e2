// The UCM family diagnosis on a session state filled as preparation leaves it: Nile gets a
// local level and the log airline series level, fixed slope and season (the models' Schwarz
// criteria against statsmodels in ucm_selection_reference.py); the written UCMSpec reads back
// into the chosen model and `tidemark fit` estimates it to the same values; a real input is
// kept and a noise input dropped in the selection tables; a series too short says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "diagnose/family_tasks.h"
#include "diagnose/family_ucm_result.h"
#include "diagnose/regressor_selection.h"
#include "engines/ucm/spec_description.h"
#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "spec/xml_support.h"
#include "support/example_data.h"
#include "support/run_command.h"

namespace {

class UcmFamilyTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    s_.host = services_;
    s_.pool = services_->createPool(services_, zeros, nullptr, "ucm-family-test");
    ASSERT_NE(s_.pool, nullptr);
    s_.workObjects.host = services_;
    s_.settings.tableLevel = 1;
    s_.settings.significance = 0.05;
    s_.settings.criterionCode = 3;  // RMSE
    s_.settings.seasonality = 1;
    s_.arimaOptions.identificationSignificance = 0.05;
    // The component tests at 5 % (the block's level is 0 unless set).
    const double level = 0.05;
    std::memcpy(&s_.ucmOptions.value0, &level, sizeof(level));
  }
  void TearDown() override {
    s_.families[kDgSlotUcm].object.reset();
    dgObjectPoolReset(&s_.workObjects);
    s_.pool->release(s_.pool);
    HostTest::TearDown();
  }

  void setSeries(const std::u16string& name, const std::vector<double>& y, int64_t season) {
    s_.seriesName = name;
    s_.series.a = s_.series.b = s_.series.c = y;
    s_.series.n = static_cast<int64_t>(y.size());
    s_.series.season = season;
    s_.series.last = s_.series.n - 1;
    s_.settings.seasonality = static_cast<int32_t>(season);
  }

  int32_t run() {
    DiagFamilyContext context{s_, s_.families[kDgSlotUcm]};
    return dgDiagnoseUcmFamily(context);
  }

  UcmDiagResult& result() {
    return *dynamic_cast<UcmDiagResult*>(s_.families[kDgSlotUcm].object.get());
  }

  std::string specText(const std::u16string& name) {
    char16_t* text = nullptr;
    int64_t length = 0;
    EXPECT_EQ(kDgUcmQueries.specXml(s_, name, nullptr, &text, &length), 0);
    if (text == nullptr) return {};
    const std::string out = host::toUtf8(std::u16string(text, static_cast<size_t>(length)));
    s_.pool->free(s_.pool, text);
    return out;
  }

  // The estimates `tidemark fit` gives for the written spec: component -> estimate.
  std::map<std::string, double> fitEstimates(const std::string& spec, const std::string& data,
                                             const std::string& options) {
    // Named after the test and the process: ctest runs the tests of the suite side by side,
    // and two builds' suites may run at once.
    const std::string stem = ::testing::TempDir() + "ucm_family_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "_" + std::to_string(::getpid());
    const std::string specPath = stem + ".xml";
    const std::string outest = stem + ".csv";
    std::ofstream(specPath, std::ios::binary) << spec;
    const RunResult run = runTidemark("fit " + specPath + " " + TM_EXAMPLES_DIR + "/data/" + data +
                                      " " + options + " --outest " + outest);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::map<std::string, double> out;
    std::ifstream in(outest);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
      if (f.size() >= 7 && f[3] == "ERROR VARIANCE") out[f[2]] = std::stod(f[6]);
    }
    std::remove(specPath.c_str());
    std::remove(outest.c_str());
    return out;
  }

  std::vector<UcmSpecRow> specRows() {
    NamedRecordTable* table = nullptr;
    EXPECT_EQ(kDgUcmQueries.familyInfo(s_, 0, &table), 0);
    std::vector<UcmSpecRow> rows;
    if (table != nullptr)
      rtTableForEach(
          table,
          [](NamedRecordTable*, void* argument, void* record) {
            static_cast<std::vector<UcmSpecRow>*>(argument)->push_back(
                *static_cast<UcmSpecRow*>(record));
            return static_cast<int32_t>(kRtVisitUnchanged);
          },
          &rows);
    return rows;
  }

  DiagSessionState s_;
};

template <int N>
std::u16string text(const DiagTextField<N>& f) {
  return std::u16string(f.units, static_cast<size_t>(f.length));
}

// The Nile's level variance is not significant by its standard error, but the constant mean
// the second pass leaves has the far larger Schwarz criterion, and the level is freed again:
// the local level (statsmodels, ucm_selection_reference.py: variances 15098.51895 and
// 1469.176289, Schwarz 1274.28148991; R's StructTS(Nile, "level"): 15099 and 1469.1).
TEST_F(UcmFamilyTest, NileGetsALocalLevelThatFitsFromItsSpec) {
  setSeries(u"flow", test_support::exampleSeries("nile.csv"), 1);
  ASSERT_EQ(run(), 0);
  const DiagFamilyResult& family = s_.families[kDgSlotUcm];
  EXPECT_TRUE(family.tried);
  ASSERT_TRUE(family.hasModel);
  UcmDiagResult& r = result();
  const UcmComponentSet& m = r.chosen->components();
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present || m.season.present || m.cycleCount() > 0);
  EXPECT_NEAR(r.finalFit.schwarz, 1274.28148991, 1e-4);
  EXPECT_NEAR(r.finalFit.irregular.variance, 15098.51895, 15098.5 * 2e-4);
  EXPECT_NEAR(r.finalFit.level.variance, 1469.176289, 1469.2 * 5e-4);
  EXPECT_EQ(family.criterion, r.criterion);

  DiagModelInfo info{};
  ASSERT_EQ(kDgUcmQueries.modelInfo(s_, &info), 0);
  EXPECT_EQ(std::string(info.modelCode, 18), "103211110000000000");
  EXPECT_EQ(info.criterionField, 3);
  const auto* label = static_cast<const UcmDiagLabel*>(info.label);
  const std::u16string labelText(label->text, static_cast<size_t>(label->length));
  EXPECT_NE(labelText.find(u"flow"), std::u16string::npos);

  // The written spec reads back into the chosen components and fits to the same variances.
  const std::string spec = specText(u"NILE");
  EXPECT_NE(spec.find("<Level fixedVariance=\"0\"/>"), std::string::npos) << spec;
  EXPECT_EQ(spec.find("<Slope"), std::string::npos);
  const std::map<std::string, double> fitted = fitEstimates(spec, "nile.csv", "");
  ASSERT_EQ(fitted.count("IRREGULAR"), 1u) << spec;
  ASSERT_EQ(fitted.count("LEVEL"), 1u);
  EXPECT_NEAR(fitted.at("IRREGULAR"), r.finalFit.irregular.variance, 1e-6 * 15098.5);
  EXPECT_NEAR(fitted.at("LEVEL"), r.finalFit.level.variance, 1e-6 * 15098.5);

  const std::vector<UcmSpecRow> rows = specRows();
  std::map<std::u16string, std::u16string> selected;
  for (const UcmSpecRow& row : rows) {
    selected[text(row.component)] = text(row.selected);
    EXPECT_EQ(text(row.status), u"OK");
    EXPECT_EQ(row.criterion, r.criterion);
  }
  // The default template of a non-seasonal series: irregular, level, slope and two cycles.
  EXPECT_EQ(selected, (std::map<std::u16string, std::u16string>{{u"IRREGULAR", u"YES"},
                                                                {u"LEVEL", u"YES"},
                                                                {u"SLOPE", u"NO"},
                                                                {u"CYCLE1", u"NO"},
                                                                {u"CYCLE2", u"NO"}}));
  NamedRecordTable* events = reinterpret_cast<NamedRecordTable*>(1);
  ASSERT_EQ(kDgUcmQueries.familyInfo(s_, 2, &events), 0);
  EXPECT_EQ(events, nullptr);
  DiagCountedName name{};
  ASSERT_EQ(kDgUcmQueries.familyInfo(s_, 8, &name), 0);
  EXPECT_EQ(dgNameView(name), u"UCM");
  EXPECT_EQ(kDgUcmQueries.familyInfo(s_, 4, &name), kDgsBadArguments);
}

TEST_F(UcmFamilyTest, LogAirlineGetsLevelSlopeAndSeason) {
  std::vector<double> air = test_support::exampleSeries("airline.csv");
  setSeries(u"passengers", air, 12);
  s_.transform = DiagTransform{1, 0.0, 2};  // LOG
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(s_.families[kDgSlotUcm].hasModel);
  UcmDiagResult& r = result();
  const UcmComponentSet& m = r.chosen->components();
  EXPECT_TRUE(m.irregular.present && m.level.present && !m.level.fixed);
  EXPECT_TRUE(m.slope.present && m.slope.fixed);
  EXPECT_TRUE(m.season.present && !m.season.fixed && m.seasonLength == 12);
  EXPECT_NEAR(r.finalFit.schwarz, -441.69462221, 1e-4);
  DiagModelInfo info{};
  ASSERT_EQ(kDgUcmQueries.modelInfo(s_, &info), 0);
  EXPECT_EQ(std::string(info.modelCode, 18), "103222120000000000");

  const std::string spec = specText(u"AIR");
  EXPECT_NE(spec.find("transform=\"LOG\""), std::string::npos) << spec;
  EXPECT_NE(spec.find("<Slope initialVariance=\"0\" fixedVariance=\"1\"/>"), std::string::npos);
  const std::map<std::string, double> fitted = fitEstimates(spec, "airline.csv", "");
  ASSERT_EQ(fitted.count("SEASON"), 1u) << spec;
  EXPECT_NEAR(fitted.at("IRREGULAR"), r.finalFit.irregular.variance, 1e-9);
  EXPECT_NEAR(fitted.at("LEVEL"), r.finalFit.level.variance, 1e-9);
  EXPECT_NEAR(fitted.at("SEASON"), r.finalFit.season.variance, 1e-10);
  EXPECT_EQ(fitted.count("SLOPE"), 0u);  // fixed: not estimated

  const std::vector<UcmSpecRow> rows = specRows();
  bool sawSeason = false;
  for (const UcmSpecRow& row : rows) {
    if (text(row.component) == u"SLOPE") {
      EXPECT_EQ(text(row.varianceEstimated), u"NO");
    }
    if (text(row.component) != u"SEASON") continue;
    sawSeason = true;
    EXPECT_EQ(row.seasonLength, 12.0);
    EXPECT_EQ(text(row.transform), u"LOG");
  }
  EXPECT_TRUE(sawSeason);
  ASSERT_EQ(result().specTable.named.size(), 1u);
  UcmInfoBlock block{};
  std::memcpy(&block, result().specTable.named[0].data.data(), sizeof(block));
  EXPECT_EQ(block.season, 1);
  EXPECT_EQ(block.cycles, 0);
}

// y = local level + 2 x + noise; z is noise (seeds fixed). At table level 2 both inputs have
// rows, the dropped one with its reason.
TEST_F(UcmFamilyTest, RealInputKeptAndNoiseDroppedInTheTables) {
  std::mt19937 g(20261217);
  std::normal_distribution<double> normal(0.0, 1.0);
  const int32_t n = 120;
  std::vector<double> y(n), x(n), z(n);
  double level = 50.0;
  for (int32_t t = 0; t < n; ++t) {
    level += 0.3 * normal(g);
    x[t] = normal(g);
    z[t] = normal(g);
    y[t] = level + 2.0 * x[t] + normal(g);
  }
  setSeries(u"y", y, 1);
  s_.settings.tableLevel = 2;
  const DiagVariableRecord records[] = {
      {u"x", 1, 0, 2, 1, {}, x.data(), n, 0, n - 1},
      {u"z", 1, 0, 2, 1, {}, z.data(), n, 0, n - 1},
  };
  s_.inputs = {{0, 0, 1, &records[0]}, {0, 0, 1, &records[1]}};
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(s_.families[kDgSlotUcm].hasModel);
  UcmDiagResult& r = result();
  EXPECT_EQ(r.inputsSelected, 1);
  EXPECT_EQ(r.chosen->regressorCount(), 1);
  ASSERT_EQ(r.names.size(), 2u);
  EXPECT_EQ(r.names[1], u"x");
  const std::string spec = specText(u"Y");
  EXPECT_NE(spec.find("<Input symbol=\"x\">"), std::string::npos) << spec;
  EXPECT_EQ(spec.find("symbol=\"z\""), std::string::npos);

  NamedRecordTable* table = nullptr;
  ASSERT_EQ(kDgUcmQueries.familyInfo(s_, 3, &table), 0);
  ASSERT_NE(table, nullptr);
  std::vector<UcmSelectRow> rows;
  rtTableForEach(
      table,
      [](NamedRecordTable*, void* argument, void* record) {
        static_cast<std::vector<UcmSelectRow>*>(argument)->push_back(
            *static_cast<UcmSelectRow*>(record));
        return static_cast<int32_t>(kRtVisitUnchanged);
      },
      &rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(dgNameView(rows[0].name), u"x");
  EXPECT_EQ(text(rows[0].selection), u"YES");
  EXPECT_EQ(dgNameView(rows[1].name), u"z");
  EXPECT_EQ(text(rows[1].selection), u"NO");
  EXPECT_FALSE(text(rows[1].status).empty());
  bool sawInput = false;
  for (const UcmSpecRow& row : specRows()) {
    if (text(row.component) != u"INPUT") continue;
    sawInput = true;
    EXPECT_EQ(text(row.selected), u"1");
  }
  EXPECT_TRUE(sawInput);
}

TEST_F(UcmFamilyTest, SeriesTooShortSaysWhy) {
  setSeries(u"short", {3.0, 4.0}, 1);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(s_.families[kDgSlotUcm].tried);
  EXPECT_FALSE(s_.families[kDgSlotUcm].hasModel);
  EXPECT_NE(result().status, 0);
  const std::vector<UcmSpecRow> rows = specRows();
  ASSERT_FALSE(rows.empty());
  for (const UcmSpecRow& row : rows) {
    EXPECT_EQ(text(row.status), u"Modeling Error");
    EXPECT_TRUE(rtIsMissing(row.criterion));
    EXPECT_EQ(text(row.selected), u"NO");
  }
  // No chosen model: no document.
  EXPECT_TRUE(specText(u"SHORT").empty());
}

TEST_F(UcmFamilyTest, QueriesWithoutAResult) {
  DiagModelInfo info{};
  EXPECT_EQ(kDgUcmQueries.modelInfo(s_, &info), kDgsNoResult);
  NamedRecordTable* table = nullptr;
  EXPECT_EQ(kDgUcmQueries.familyInfo(s_, 0, &table), kDgsNoResult);
  char16_t* text = nullptr;
  int64_t length = 0;
  EXPECT_EQ(kDgUcmQueries.specXml(s_, u"X", nullptr, &text, &length), kDgsNoResult);
  dgUcmReleaseOptimizer(s_);  // nothing to release
}

}  // namespace

namespace {

// The component template and the test level from option block 9 and the session.
TEST(UcmFamilySettingsTest, TemplateFromTheOptionBlock) {
  struct Case {
    const char* what;
    DiagUcmOptions options;
    int64_t season;       // effective season of the series
    int32_t seasonality;  // the session's
    bool irregular, level, slope;
    int32_t templateSeason, cycles;
  };
  auto block = [](std::initializer_list<int> bytes) {
    DiagUcmOptions o{};
    uint8_t* flags = &o.automaticSeason;
    int i = 0;
    for (int b : bytes) flags[i++] = static_cast<uint8_t>(b);
    return o;
  };
  // Bytes: automatic season, autoregression, cycles, dependent lag, irregular, level, season,
  // slope.
  const Case cases[] = {
      {"nothing asked, seasonal", block({}), 12, 12, true, true, true, 2, 0},
      {"nothing asked, not seasonal", block({}), 1, 1, true, true, true, 0, 2},
      {"irregular and level", block({0, 0, 0, 0, 1, 1}), 12, 12, true, true, false, 0, 0},
      {"slope forces the level", block({0, 0, 0, 0, 0, 0, 0, 1}), 1, 1, false, true, true, 0, 0},
      {"automatic season", block({1, 0, 0, 0, 1, 1}), 12, 12, true, true, false, 2, 0},
      {"season asked", block({0, 0, 0, 0, 1, 1, 1}), 12, 12, true, true, false, 1, 0},
      {"season of a series too short for it", block({0, 0, 0, 0, 1, 1, 1}), 1, 12, true, true,
       false, 0, 0},
      {"cycles without a season", block({0, 0, 1, 0, 1, 0}), 1, 1, true, true, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiagSessionState s;
    s.ucmOptions = c.options;
    s.series.season = c.season;
    s.series.n = 100;
    s.settings.seasonality = c.seasonality;
    s.settings.significance = 0.05;
    const UcmFamilySettings f = dgUcmSettings(s);
    EXPECT_EQ(f.componentTemplate.irregular.present, c.irregular);
    EXPECT_EQ(f.componentTemplate.level.present, c.level);
    EXPECT_EQ(f.componentTemplate.slope.present, c.slope);
    EXPECT_EQ(f.templateSeason, c.templateSeason);
    EXPECT_EQ(f.templateCycles, c.cycles);
    EXPECT_EQ(f.componentTemplate.cycleCount(), c.cycles);
  }
}

// The block's first value is the level of the component tests; unset it stays 0 whatever the
// session's level, and a value that is no level counts as unset.
TEST(UcmFamilySettingsTest, TestLevelAndSlopeAllowance) {
  DiagSessionState s;
  s.series.n = 30;
  s.settings.significance = 0.1;
  s.settings.shortSeriesLimit = 30;
  EXPECT_EQ(dgUcmSettings(s).alpha, 0.0);
  EXPECT_FALSE(dgUcmSettings(s).slopeAllowed);
  const double levels[][2] = {{0.01, 0.01}, {1.0, 1.0}, {-0.5, 0.0}, {1.5, 0.0}, {kRtMissing, 0.0}};
  for (const auto& level : levels) {
    std::memcpy(&s.ucmOptions.value0, &level[0], sizeof(level[0]));
    EXPECT_EQ(dgUcmSettings(s).alpha, level[1]) << level[0];
  }
  s.series.n = 31;
  EXPECT_TRUE(dgUcmSettings(s).slopeAllowed);
}

// With the level unset (0) a component counts only with a p-value of exactly 0: the log
// airline series keeps its irregular and its level (a level stays, with its variance fixed at
// zero, whenever its p-value is present) and loses the slope and the season, whose p-values are
// above 0. The level's variance fixed at zero is then freed again, the local level having the
// smaller Schwarz criterion; what the tests dropped stays out.
TEST_F(UcmFamilyTest, UnsetTestLevelFindsNoComponentSignificant) {
  setSeries(u"passengers", test_support::exampleSeries("airline.csv"), 12);
  s_.transform = DiagTransform{1, 0.0, 2};  // LOG
  s_.ucmOptions.value0 = 0;
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(s_.families[kDgSlotUcm].hasModel);
  const UcmComponentSet& m = result().chosen->components();
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present);
  EXPECT_FALSE(m.season.present);
}

}  // namespace
