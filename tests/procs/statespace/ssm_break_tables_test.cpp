// The break summary and detail tables of STATE and TREND items on hand-made break statistics:
// the largest-values and peak selections (ties within a run and between runs), the row budget,
// the significance rule, the detail tables' row order with cross-sections, the time ID column,
// the admission rules, work arrays given back to the pool, and the stored-model writers giving
// the main path's tables on the same statistics.
// The expected rows follow from the selection rules by hand; the critical values and p-values
// are scipy.stats.chi2's: ppf(0.99, 1) = 6.634897, ppf(0.99, 2) = 9.210340;
// sf(9, 1) = 0.0026998, sf(8.41, 1) = 0.0037316, sf(7.84, 1) = 0.0051103,
// sf(16, 2) = 0.00033546, sf(12, 2) = 0.0024788, sf(4, 2) = 0.13534, sf(1, 1) = 0.31731,
// sf(0.25, 1) = 0.61708, sf(2.25, 1) = 0.13361.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/break_tables.h"
#include "procs/statespace/stored/run_break_tables.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "ssm_out_fixture.h"
#include "tests/support/tracking_pool.h"

namespace ssm_test {
namespace {

// T time points, the break settings at their defaults, a pool for the work arrays.
struct BreakFixture : OutFixture {
  ssm::SspEngineBinding binding{};
  test_support::TrackingPool pool;
  std::vector<ssm::SspStateDecl> states;
  std::vector<ssm::SspTrendDecl> trends;

  explicit BreakFixture(int32_t T) {
    binding.layout.n = T;
    context.estimation.engineBinding = &binding;
    context.byPool = pool.pool();
    context.decls.breakMaxAlpha = 0.01;
    context.decls.breakMaxNum = 5;
    context.decls.breakMaxPct = 1.0;
    context.decls.checkBreakAny = 1;
  }
  // A STATE item of `width` elements with both checks and the details.
  ssm::SspStateDecl& state(const std::string& name, int32_t width, double* overall,
                           double* element) {
    ssm::SspStateDecl d{};
    d.name = symbol(name);
    d.used = d.checkBreaks = d.checkOverall = d.checkElementwise = d.printBreakDetail = 1;
    d.width = width;
    d.breakOverallChiSq = overall;
    d.breakElementZ = element;
    states.push_back(d);
    context.decls.stateDecls = states.data();
    context.decls.stateDeclCount = static_cast<int32_t>(states.size());
    return states.back();
  }
  ssm::SspTrendDecl& trend(const std::string& name, int32_t width,
                           const std::vector<std::string>& cross, double* overall,
                           double* element) {
    ssm::SspTrendDecl d{};
    d.name = symbol(name);
    d.used = d.checkBreaks = d.checkOverall = d.checkElementwise = d.printBreakDetail = 1;
    d.width = width;
    if (!cross.empty()) {
      d.crossSymbols = list(cross);
      d.seriesCount = d.crossSymbols.count;
    }
    d.breakOverallChiSq = overall;
    d.breakElementZ = element;
    trends.push_back(d);
    context.decls.trendDecls = trends.data();
    context.decls.trendDeclCount = static_cast<int32_t>(trends.size());
    return trends.back();
  }
  // The captured table whose title is `title`.
  const host::ReportTable* titled(const std::string& title) {
    auto it = out.tables.find(title);
    return it != out.tables.end() ? &it->second : nullptr;
  }
  std::vector<std::string> cells(const std::string& title, const std::string& columnName) {
    std::vector<std::string> values;
    const host::ReportTable* t = titled(title);
    if (t == nullptr) return values;
    for (size_t c = 0; c < t->columnNames.size(); ++c)
      if (t->columnNames[c] == columnName)
        for (const auto& row : t->rows) values.push_back(row.at(c));
    return values;
  }
  std::vector<double> numbers(const std::string& title, const std::string& columnName) {
    std::vector<double> values;
    for (const std::string& s : cells(title, columnName)) values.push_back(std::stod(s));
    return values;
  }
};

std::string summaryTitle(bool overall, const std::string& name) {
  return text(overall ? 1535 : 1536, {name});
}
std::string detailTitle(bool overall, const std::string& name) {
  return text(overall ? 1530 : 1534, {name});
}

// One element over 200 time points (budget min(ceil(2 * pct), maxNum)). z values: a run at
// 10-13 (2.8, -3, 3, 1: its largest key 9 first at 11), one point at 50 (2.9) and one at 100
// (3, tying with the first run's largest); 150 has 2, below the critical value.
std::vector<double> tiedSequence() {
  std::vector<double> z(200, 0.0);
  z[10] = 2.8;
  z[11] = -3.0;
  z[12] = 3.0;
  z[13] = 1.0;
  z[50] = 2.9;
  z[100] = 3.0;
  z[150] = 2.0;
  return z;
}

TEST(SspBreakSummaries, LargestValuesAndPeaksWithTies) {
  for (int32_t peaks : {0, 1}) {
    BreakFixture f(200);
    std::vector<double> z = tiedSequence(), chi(200);
    for (size_t t = 0; t < z.size(); ++t) chi[t] = z[t] * z[t];
    f.state("shift", 1, chi.data(), z.data()).printBreakDetail = 0;
    f.context.options.breakPeaks = peaks;
    f.context.decls.breakMaxPct = 5.0;  // ceil(10): the 5 of MAXNUM bound the rows
    ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(f.context), ssm::sspStateBreakItems(f.context));
    EXPECT_EQ(f.pool.live(), 0);  // the work arrays went back

    for (bool overall : {true, false}) {
      const std::string title = summaryTitle(overall, "shift");
      ASSERT_NE(f.titled(title), nullptr) << title;
      const std::vector<double> obs = f.numbers(title, "Obs");
      const std::vector<double> stat = f.numbers(title, overall ? "ChiSq" : "zValue");
      if (peaks != 0) {
        // One row per run above 6.63: the first run at its earliest largest key (time 11,
        // signed z -3), then 100 (the tie in any order), then 50.
        ASSERT_EQ(obs.size(), 3u) << overall;
        EXPECT_EQ(std::set<double>(obs.begin(), obs.begin() + 2), (std::set<double>{12, 101}));
        EXPECT_EQ(obs[2], 51);
        for (size_t r = 0; r < 2; ++r)
          EXPECT_DOUBLE_EQ(stat[r], overall ? 9.0 : (obs[r] == 12 ? -3.0 : 3.0));
      } else {
        // Every time point ranks: the three keys of 9 (in any order), 8.41, 7.84.
        ASSERT_EQ(obs.size(), 5u) << overall;
        EXPECT_EQ(std::set<double>(obs.begin(), obs.begin() + 3), (std::set<double>{12, 13, 101}));
        EXPECT_EQ(obs[3], 51);
        EXPECT_EQ(obs[4], 11);
        EXPECT_NEAR(stat[4], overall ? 7.84 : 2.8, 1e-12);
      }
      const std::vector<double> p = f.numbers(title, overall ? "ProbChiSq" : "ProbZ");
      EXPECT_NEAR(p.back(), peaks != 0 ? 0.0037316 : 0.0051103, 5e-5);
      EXPECT_EQ(f.cells(title, overall ? "DF" : "ElementIndex").at(0), "1");
    }
    // Without the details flag only the summaries are written.
    EXPECT_EQ(f.titled(detailTitle(true, "shift")), nullptr);
    EXPECT_EQ(f.titled(detailTitle(false, "shift")), nullptr);
  }
}

TEST(SspBreakSummaries, RowBudgetAndSignificance) {
  struct Case {
    int32_t T;
    double maxPct;
    int32_t maxNum;
    double largest;  // the largest chi-square (one element); the others are 7, 7, ...
    size_t rows;
  };
  // Defaults: T up to 100 one row, 101 to 200 two, 401 or more five; 0 percent none; a
  // largest key that is not significant at 0.01 (sf(6, 1) = 0.0143) none at all, whatever
  // the others.
  const Case cases[] = {{2, 1.0, 5, 9.0, 1},   {100, 1.0, 5, 9.0, 1}, {101, 1.0, 5, 9.0, 2},
                        {150, 1.0, 5, 9.0, 2}, {401, 1.0, 5, 9.0, 5}, {1000, 1.0, 5, 9.0, 5},
                        {150, 0.0, 5, 9.0, 0}, {150, 1.0, 5, 6.0, 0}, {1, 1.0, 5, 9.0, 0}};
  for (const Case& k : cases) {
    BreakFixture f(k.T);
    std::vector<double> chi(static_cast<size_t>(k.T), 0.5);
    chi[0] = k.largest;
    for (size_t t = 1; t < chi.size() && t < 6; ++t) chi[t] = std::min(k.largest, 5.0);
    f.state("s", 1, chi.data(), nullptr);
    f.context.decls.breakMaxPct = k.maxPct;
    f.context.decls.breakMaxNum = k.maxNum;
    ssm::sspTabStateOverallLargest(f.context, 0);
    const std::string title = summaryTitle(true, "s");
    EXPECT_EQ(f.cells(title, "Obs").size(), k.rows) << k.T << " " << k.maxPct << " " << k.largest;
    // Rows after the first need not be significant themselves.
    if (k.rows > 1) {
      EXPECT_EQ(f.numbers(title, "ChiSq").at(1), 5.0);
    }
  }
}

TEST(SspBreakSummaries, PeaksNeedACriticalValue) {
  // An alpha outside (0, 1), or too small for the quantile, gives no peaks at all instead of
  // comparing with an unset critical value; alpha 0.5 (ppf(0.5, 1) = 0.45494) takes the 1.
  for (double alpha : {0.0, 1e-14, 1.5, 0.5}) {
    BreakFixture f(50);
    std::vector<double> chi(50, 0.1);
    chi[20] = 1.0;
    f.state("s", 1, chi.data(), nullptr);
    f.context.decls.breakMaxAlpha = alpha;
    ssm::sspTabStateOverallPeaks(f.context, 0);
    EXPECT_EQ(f.titled(summaryTitle(true, "s")) != nullptr, alpha == 0.5) << alpha;
    if (alpha == 0.5) {
      EXPECT_EQ(f.cells(summaryTitle(true, "s"), "Obs"), (std::vector<std::string>{"21"}));
    }
  }
}

TEST(SspBreakSummaries, OverallChiSquareOfSeveralElements) {
  // A two-element block: DF 2, critical value 9.21; keys 16 at 5, 12 at 30, 4 at 31 (one
  // run: 30), 10 at 60 and 61 (one run, the earlier); p-values exp(-x / 2).
  BreakFixture f(300);
  std::vector<double> chi(300, 0.0);
  chi[5] = 16.0;
  chi[30] = 12.0;
  chi[31] = 4.0;
  chi[60] = chi[61] = 10.0;
  f.state("pair", 2, chi.data(), nullptr);
  ssm::sspTabStateOverallPeaks(f.context, 0);
  const std::string title = summaryTitle(true, "pair");
  EXPECT_EQ(f.cells(title, "Obs"), (std::vector<std::string>{"6", "31", "61"}));
  EXPECT_EQ(f.cells(title, "DF"), (std::vector<std::string>{"2", "2", "2"}));
  EXPECT_NEAR(f.numbers(title, "ProbChiSq").at(1), 0.0024788, 5e-5);
  // Largest values, three rows of a budget of ceil(3): 16, 12, then one of the tied 10s.
  BreakFixture g(300);
  g.state("pair", 2, chi.data(), nullptr);
  ssm::sspTabStateOverallLargest(g.context, 0);
  const std::vector<double> obs = g.numbers(summaryTitle(true, "pair"), "Obs");
  ASSERT_EQ(obs.size(), 3u);
  EXPECT_EQ(obs[0], 6);
  EXPECT_EQ(obs[1], 31);
  EXPECT_TRUE(obs[2] == 61 || obs[2] == 62);
}

// A TREND item of three cross-sections of two elements each (6 elements): z of time t,
// cross-section k, element e is 0.5 (t + 1) (k + 1) (e == 0 ? 1 : -1) / 3; the overall
// chi-square of (t, k) is t + 2k.
struct CrossTrend {
  std::vector<double> z, chi;
  explicit CrossTrend(int32_t T) {
    for (int32_t t = 0; t < T; ++t)
      for (int32_t k = 0; k < 3; ++k) {
        chi.push_back(t + 2.0 * k);
        for (int32_t e = 0; e < 2; ++e)
          z.push_back(0.5 * (t + 1) * (k + 1) * (e == 0 ? 1 : -1) / 3);
      }
  }
};

TEST(SspBreakDetails, CrossSectionsElementsAndRowOrder) {
  BreakFixture f(2);
  CrossTrend data(2);
  const std::string longName(40, 'x');
  f.trend("lvl", 6, {"east", "west", longName}, data.chi.data(), data.z.data());
  ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(f.context), ssm::sspTrendBreakItems(f.context));
  const std::string overall = detailTitle(true, "lvl"), element = detailTitle(false, "lvl");
  ASSERT_NE(f.titled(overall), nullptr);
  ASSERT_NE(f.titled(element), nullptr);
  EXPECT_EQ(f.titled(overall)->columnNames,
            (std::vector<std::string>{"Obs", "CrossIndex", "Cross", "ChiSq", "DF", "ProbChiSq"}));
  EXPECT_EQ(
      f.titled(element)->columnNames,
      (std::vector<std::string>{"Obs", "CrossIndex", "Cross", "ElementIndex", "zValue", "ProbZ"}));
  // Time points, then cross-sections (then elements); DF the elements per cross-section.
  EXPECT_EQ(f.cells(overall, "Obs"), (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
  EXPECT_EQ(f.cells(overall, "CrossIndex"),
            (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
  EXPECT_EQ(f.cells(overall, "Cross").at(2), std::string(32, 'x'));  // cut to 32
  EXPECT_EQ(f.cells(overall, "DF").at(0), "2");
  EXPECT_EQ(f.numbers(overall, "ChiSq"), (std::vector<double>{0, 2, 4, 1, 3, 5}));
  // A zero statistic has the p-value 1; sf(4, 2) = 0.13534.
  EXPECT_NEAR(f.numbers(overall, "ProbChiSq").at(0), 1.0, 1e-12);
  EXPECT_NEAR(f.numbers(overall, "ProbChiSq").at(2), 0.13534, 5e-5);
  EXPECT_EQ(f.cells(element, "Obs").size(), 12u);
  EXPECT_EQ(f.cells(element, "ElementIndex").at(3), "2");
  EXPECT_EQ(f.cells(element, "CrossIndex").at(3), "2");
  EXPECT_NEAR(f.numbers(element, "zValue").at(3), -1.0 / 3, 1e-4);
  // Time 2, cross-section 3, element 1: z = 0.5 * 2 * 3 / 3 = 1; sf(1, 1) = 0.31731.
  EXPECT_NEAR(f.numbers(element, "zValue").at(10), 1.0, 1e-9);
  EXPECT_NEAR(f.numbers(element, "ProbZ").at(10), 0.31731, 5e-5);
  // The order of output: overall summary, element summary, overall detail, element detail
  // (here T = 2 and nothing is significant, so only the details).
  const std::vector<std::string>& order = f.out.order;
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], overall);
  EXPECT_EQ(order[1], element);
}

TEST(SspBreakDetails, OneTimePointAndAdmission) {
  // T = 1: no summaries and no overall detail table; the element detail table has the rows of
  // the one time point.
  BreakFixture f(1);
  std::vector<double> chi = {2.25}, z = {1.5, -0.5};
  f.state("b", 2, chi.data(), z.data());
  ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(f.context), ssm::sspStateBreakItems(f.context));
  ASSERT_EQ(f.out.order.size(), 1u);
  EXPECT_EQ(f.out.order[0], detailTitle(false, "b"));
  EXPECT_EQ(f.cells(detailTitle(false, "b"), "ElementIndex"), (std::vector<std::string>{"1", "2"}));
  EXPECT_NEAR(f.numbers(detailTitle(false, "b"), "ProbZ").at(1), 0.61708, 5e-5);

  // No-print, an unused item, an item whose statistics were not formed: nothing.
  for (int32_t variant = 0; variant < 3; ++variant) {
    BreakFixture g(300);
    std::vector<double> big(300, 50.0), bigZ(600, 7.0);
    ssm::SspStateDecl& d = g.state("b", 2, big.data(), bigZ.data());
    if (variant == 0) g.context.options.noPrint = 1;
    if (variant == 1) d.used = 0;
    if (variant == 2) d.breakOverallChiSq = d.breakElementZ = nullptr;
    ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(g.context), ssm::sspStateBreakItems(g.context));
    EXPECT_TRUE(g.out.order.empty()) << variant;
  }
}

TEST(SspBreakDetails, OutputOrderAndTheTimeColumn) {
  // Both checks, details on, a time ID: summaries before details, overall before element,
  // and "Time" in place of "Obs" with the ID value of the time point's first row (two rows per
  // time point here).
  BreakFixture f(120);
  std::vector<double> chi(120, 0.0), z(120, 0.0), ids(240);
  std::vector<int32_t> starts(120);
  for (int32_t t = 0; t < 120; ++t) {
    ids[2 * t] = ids[2 * t + 1] = 1900 + t;
    starts[t] = 2 * t;
  }
  z[40] = -4.0;
  chi[40] = 16.0;
  f.context.decls.idCount = 240;
  f.context.data.idValues = ids.data();
  f.context.data.timeStartObs = starts.data();
  f.state("b", 1, chi.data(), z.data());
  ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(f.context), ssm::sspStateBreakItems(f.context));
  ASSERT_EQ(f.out.order.size(), 4u);
  EXPECT_EQ(f.out.order[0], summaryTitle(true, "b"));
  EXPECT_EQ(f.out.order[1], summaryTitle(false, "b"));
  EXPECT_EQ(f.out.order[2], detailTitle(true, "b"));
  EXPECT_EQ(f.out.order[3], detailTitle(false, "b"));
  const host::ReportTable* summary = f.titled(summaryTitle(false, "b"));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->columnNames,
            (std::vector<std::string>{"Time", "ElementIndex", "zValue", "ProbZ"}));
  EXPECT_EQ(f.numbers(summaryTitle(false, "b"), "Time").at(0), 1940);
  EXPECT_EQ(f.numbers(detailTitle(true, "b"), "Time").at(119), 2019);
}

TEST(SspBreakSummaries, OutOfMemoryLeavesTheTableOut) {
  BreakFixture f(200);
  std::vector<double> chi(200, 0.0);
  chi[3] = 30.0;
  f.state("s", 1, chi.data(), nullptr);
  f.pool.setBudget(2);  // the third work array is refused
  ssm::sspTabStateOverallLargest(f.context, 0);
  EXPECT_EQ(f.titled(summaryTitle(true, "s")), nullptr);
  EXPECT_EQ(f.pool.live(), 0);
}

// The stored-model writers on a run model holding the same items and statistics give the main
// path's tables, cell for cell.
TEST(SspBreakTablesB, SameTablesAsTheMainPath) {
  const int32_t T = 150;
  CrossTrend trendData(T);
  std::vector<double> stateChi(T, 0.0), stateZ(2 * T, 0.0), ids(T);
  for (int32_t t = 0; t < T; ++t) ids[t] = 1800 + t;
  stateChi[70] = 20.0;
  stateZ[2 * 70 + 1] = 4.5;
  stateZ[2 * 20] = -3.5;
  std::vector<int32_t> starts(T);
  for (int32_t t = 0; t < T; ++t) starts[t] = t;

  for (int32_t peaks : {0, 1}) {
    BreakFixture mainPath(T);
    mainPath.context.options.breakPeaks = peaks;
    mainPath.context.decls.idCount = T;
    mainPath.context.data.idValues = ids.data();
    mainPath.context.data.timeStartObs = starts.data();
    mainPath.state("blk", 2, stateChi.data(), stateZ.data());
    mainPath.trend("lvl", 6, {"east", "west", "north"}, trendData.chi.data(), trendData.z.data());
    ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(mainPath.context),
                                 ssm::sspStateBreakItems(mainPath.context));
    ssm::sspWriteItemBreakTables(ssm::sspBreakRunOf(mainPath.context),
                                 ssm::sspTrendBreakItems(mainPath.context));

    BreakFixture stored(T);
    stored.context.options.breakPeaks = peaks;
    // The run model: one STATE and one TREND record, one response, one row per time point.
    ssm::SspRunModel run{};
    run.byPool = stored.pool.pool();
    std::vector<std::string> names = {"blk", "lvl", "east", "west", "north"};
    std::vector<KinbexSymbol> symbols(names.size());
    std::vector<KinbexSymbol*> cross;
    for (size_t i = 0; i < names.size(); ++i) {
      symbols[i].name = names[i].c_str();
      symbols[i].length = static_cast<uint16_t>(names[i].size());
      if (i >= 2) cross.push_back(&symbols[i]);
    }
    ssm::SspElement element{};
    element.name = &symbols[0];
    element.used = element.checkBreaks = element.checkOverall = element.checkElementwise = 1;
    element.width = 2;
    element.print[7] = 1;
    ssm::SspTrend trend{};
    trend.name = &symbols[1];
    trend.used = trend.checkBreaks = trend.checkOverall = trend.checkElementwise = 1;
    trend.width = 6;
    trend.seriesCount = 3;
    trend.crossSymbols.count = 3;
    trend.crossSymbols.entries = cross.data();
    trend.print[7] = 1;
    run.model.stateCount = 1;
    run.model.stateRecords = &element;
    run.model.trendCount = 1;
    run.model.trendRecords = &trend;
    run.data.responseCount = 1;
    run.data.rowCount = T;
    run.data.timeCount = T;
    run.data.commonBlockWidth = 1;
    run.data.idVariable = 1;
    run.data.timeValues = ids.data();
    // The time layout: one row per time point.
    std::vector<int32_t> firstRows(T);
    for (int32_t t = 0; t < T; ++t) firstRows[static_cast<size_t>(t)] = t;
    ssm::SspRunItemModel items;
    items.timeCount = T;
    items.hasId = 1;
    items.timeObservation = firstRows.data();
    run.itemValues = &items;
    ssm::SspRunBreakStats stateBreaks{1, 1, 1, stateChi.data(), stateZ.data()};
    ssm::SspRunBreakStats trendBreaks{1, 1, 1, trendData.chi.data(), trendData.z.data()};
    ssm::SspRunResults results;
    results.timeCount = T;
    results.wantBreakChecks = 1;
    results.stateItemCount = results.trendItemCount = 1;
    results.stateBreaks = &stateBreaks;
    results.trendBreaks = &trendBreaks;
    run.results = &results;
    ssm::sspWriteItemBreakTables(ssm::sspRunBreakRun(stored.context, run),
                                 ssm::sspRunStateBreakItems(run));
    ssm::sspWriteItemBreakTables(ssm::sspRunBreakRun(stored.context, run),
                                 ssm::sspRunTrendBreakItems(run));
    EXPECT_EQ(stored.pool.live(), 0);

    ASSERT_EQ(stored.out.order, mainPath.out.order) << peaks;
    // Both summaries of each item and both detail tables (the trend's largest chi-square,
    // 149 + 4 = 153, and z, 75, are far beyond any critical value).
    EXPECT_EQ(stored.out.order.size(), 8u) << peaks;
    for (const std::string& title : mainPath.out.order) {
      const host::ReportTable& a = mainPath.out.tables[title];
      const host::ReportTable& b = stored.out.tables[title];
      EXPECT_EQ(a.name, b.name) << title;
      EXPECT_EQ(a.columnNames, b.columnNames) << title;
      EXPECT_EQ(a.rows, b.rows) << title;
    }
    const std::string stateElement = summaryTitle(false, "blk");
    // Largest: 4.5 (element 2 at 70) then -3.5 (element 1 at 20), budget 2.
    EXPECT_EQ(stored.numbers(stateElement, "Time"), (std::vector<double>{1870, 1820}));
    EXPECT_EQ(stored.cells(stateElement, "ElementIndex"), (std::vector<std::string>{"2", "1"}));
    // The trend's largest z values, +-75, are both elements of the third cross-section at the
    // last time point, in either form (each series rises to the end: one peak there).
    const std::string trendElement = summaryTitle(false, "lvl");
    EXPECT_EQ(stored.cells(trendElement, "CrossIndex"), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(stored.cells(trendElement, "Cross"), (std::vector<std::string>{"north", "north"}));
    EXPECT_EQ(stored.numbers(trendElement, "Time"), (std::vector<double>{1949, 1949}));
    const std::vector<std::string> elements = stored.cells(trendElement, "ElementIndex");
    EXPECT_EQ(std::set<std::string>(elements.begin(), elements.end()),
              (std::set<std::string>{"1", "2"}));
  }
}

}  // namespace
}  // namespace ssm_test
