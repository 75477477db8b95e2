// The stored-model path's element evaluation against the main path's per-observation evaluation
// of the same model: a program compiled and run through the executor on one side, the same
// values from the stand-in compiler on the other, and every response, loading row, regression
// row, variance and offset compared entry for entry; then the per-time refresh after a parameter
// change, the induced missing values and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "host/platform/host_impl.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_eval_elements.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "runtime/missing.h"
#include "ssm_data_fixture.h"
#include "ssm_run_fixture.h"

namespace {

using namespace ssm;
using ssm_test::DataGroup;
using ssm_test::kMissing;

// The terms of one model, given once and built on both paths with the same state indices.
struct TermSpec {
  struct Comp {
    int32_t first, width;
    std::vector<const char*> symbols;  // empty: constant coefficients
    std::vector<double> constants;
  };
  struct Trend {
    int32_t kind, first, width, series;
    std::vector<const char*> cross;
  };
  struct Irreg {
    const char* variance;  // a program symbol, or null for the fixed value
    double fixed;
  };
  std::vector<Comp> comps;
  std::vector<Trend> trends;
  std::vector<Irreg> irregs;
  std::vector<const char*> regressors;
};

// The statements with every data variable read once, so that the program knows each of them.
std::string withInputs(const char* statements, const std::vector<const char*>& inputs) {
  std::string text = std::string(statements) + " in_ = y;";
  for (const char* name : inputs) text += std::string(" in_ = ") + name + ";";
  return text;
}

// One BY group of one response on both paths. The data variables are the response, then
// `inputs`; `program` is the statements the executor runs, `mainProgram` the same computation
// over the stand-in compiler's symbols.
struct BothPaths {
  int32_t a = 0, b = 0, n = 0;
  std::vector<const char*> inputs;
  std::vector<std::vector<double>> columns;  // response first
  TermSpec spec;
  std::vector<const char*> namedParms;

  // Main path.
  DataGroup g;
  SspObservationRecord record{};
  SspTimePattern pattern{};
  SspFilterRecords records;
  std::vector<double> mainA1, mainA;
  std::vector<double> fixedVariances;

  // Stored-model path.
  ssm_run_test::LoadedProgram program;
  HostPool* pool = host::createPool("run-eval-elements-test");
  SspRunModel run{};
  std::deque<SspElement> elements;
  std::deque<SspCompItem> comps;
  std::deque<SspTrend> trends;
  std::vector<SspIrregular> irregs;
  std::vector<SspCompItem*> compLinks;
  std::vector<SspTrend*> trendLinks;
  std::vector<SspIrregular*> irregLinks;
  SspResponse response{};
  SspLayoutResponse layoutResponse{};
  std::vector<SspLayoutIrregular> layoutIrregs;
  SspLayoutInputs layoutInputs{};
  SspRunLayout layout{};
  FilterData filterData{};
  std::vector<double> runA1, runA, rows, input, parms;
  std::vector<KinbexSymbolList> lists;

  BothPaths(const char* statements, int32_t stateDim, int32_t augDim,
            std::vector<const char*> inputNames, std::vector<std::vector<double>> data,
            TermSpec terms, std::vector<const char*> parmNames = {})
      : a(stateDim), b(augDim), inputs(std::move(inputNames)), columns(std::move(data)),
        spec(std::move(terms)), namedParms(std::move(parmNames)),
        program(withInputs(statements, inputs)) {
    n = static_cast<int32_t>(columns[0].size());
    irregs.reserve(spec.irregs.size());
    fixedVariances.reserve(spec.irregs.size());
    buildMain();
    buildRun();
  }
  ~BothPaths() { pool->release(pool); }

  void buildMain() {
    SspContext& c = g.context;
    const int32_t width = static_cast<int32_t>(columns.size());
    g.bind("y", columns[0]);
    std::vector<HostProgramSymbol*> bound;
    for (size_t j = 1; j < columns.size(); ++j) bound.push_back(g.bind(inputs[j - 1], columns[j]));
    c.data.nObs = n;
    c.data.loadedNumCount = width;
    c.data.loadedValues = g.arena.make<double>(int64_t{width} * n);
    for (int32_t t = 0; t < n; ++t)
      for (int32_t j = 0; j < width; ++j) c.data.loadedValues[width * t + j] = columns[j][t];
    c.decls.modelCount = 1;
    c.model.stateDim = a;
    c.model.augDim = b;
    c.decls.regressionColumnCount = static_cast<int32_t>(spec.regressors.size());
    mainA1.assign(static_cast<size_t>(a), 0.0);
    mainA.assign(static_cast<size_t>(std::max(a * b, 1)), 0.0);
    c.model.initialState = mainA1.data();
    c.model.diffuseLoading = mainA.data();
    const int32_t nc = static_cast<int32_t>(spec.comps.size());
    c.decls.stateDeclCount = c.decls.compDeclCount = nc;
    c.decls.stateDecls = g.arena.make<SspStateDecl>(std::max(nc, 1));
    c.decls.compDecls = g.arena.make<SspCompDecl>(std::max(nc, 1));
    SspModelDecl* model = c.decls.modelDecls = g.arena.make<SspModelDecl>(1);
    model->compTermCount = nc;
    model->compTerms = g.arena.make<int32_t>(std::max(nc, 1));
    for (int32_t k = 0; k < nc; ++k) {
      const TermSpec::Comp& s = spec.comps[k];
      c.decls.stateDecls[k].width = s.width;
      c.decls.stateDecls[k].used = 1;
      c.decls.stateDecls[k].firstStateIndex = s.first;
      SspCompDecl& comp = c.decls.compDecls[k];
      comp.blockIndex = k;
      comp.blockWidth = s.width;
      for (const char* name : s.symbols) g.add(&comp.coefficientSymbols, g.fake.symbol(name));
      if (s.symbols.empty()) comp.coefficientValues =
            g.arena.copy(s.constants.data(), static_cast<int64_t>(s.constants.size()));
      model->compTerms[k] = k;
    }
    const int32_t nt = static_cast<int32_t>(spec.trends.size());
    c.decls.trendDeclCount = nt;
    c.decls.trendDecls = g.arena.make<SspTrendDecl>(std::max(nt, 1));
    model->trendTermCount = nt;
    model->trendTerms = g.arena.make<int32_t>(std::max(nt, 1));
    for (int32_t k = 0; k < nt; ++k) {
      const TermSpec::Trend& s = spec.trends[k];
      SspTrendDecl& trend = c.decls.trendDecls[k];
      trend.kind = s.kind;
      trend.seriesCount = s.series;
      trend.firstStateIndex = s.first;
      trend.width = s.width;
      for (const char* name : s.cross) g.add(&trend.crossSymbols, g.fake.symbol(name));
      model->trendTerms[k] = k;
    }
    // The main path's MODEL holds one IRREG term.
    const int32_t ni = static_cast<int32_t>(spec.irregs.size());
    c.decls.irregDeclCount = ni;
    c.decls.irregDecls = g.arena.make<SspIrregDecl>(std::max(ni, 1));
    for (int32_t k = 0; k < ni; ++k) {
      SspIrregDecl& irreg = c.decls.irregDecls[k];
      irreg.name = g.fake.symbol("e");
      irreg.used = 1;
      fixedVariances.push_back(spec.irregs[k].fixed);
      if (spec.irregs[k].variance != nullptr)
        irreg.varianceSymbol = g.fake.symbol(spec.irregs[k].variance);
      else
        irreg.varianceValue = &fixedVariances.back();
    }
    model->irregTermCount = ni;
    model->irregTerm = 0;
    for (const char* name : spec.regressors) g.add(&model->regressionVariables, g.fake.symbol(name));
    records.timePattern = &pattern;
    records.observation = &record;
    pattern.maxPerPoint = 1;
  }

  KinbexSymbolList& list(const std::vector<const char*>& names) {
    lists.push_back(program.list(names));
    return lists.back();
  }

  void buildRun() {
    lists.reserve(64);
    SspModelPart& m = run.model;
    run.byPool = run.parsePool = pool;
    run.program = program.program();
    std::vector<const char*> inputNames{"y"};
    inputNames.insert(inputNames.end(), inputs.begin(), inputs.end());
    run.inputVars = list(inputNames);
    const int32_t width = static_cast<int32_t>(columns.size());
    input.assign(static_cast<size_t>(width + 1), 0.0);
    run.inputBuffer = input.data();
    parms.assign(4, 0.0);
    run.parmBuffer = parms.data();
    rows.assign(static_cast<size_t>(width) * n, 0.0);
    for (int32_t t = 0; t < n; ++t)
      for (int32_t j = 0; j < width; ++j) rows[static_cast<size_t>(width * t + j)] = columns[j][t];
    run.data.rows = rows.data();
    run.data.rowWidth = width;
    run.data.rowCount = n;
    run.data.responseCount = 1;
    if (!namedParms.empty()) {
      m.namedParmCount = static_cast<int32_t>(namedParms.size());
      m.namedParmSymbols = list(namedParms);
    }
    EXPECT_EQ(sspListInputVariables(run), 0);

    for (const TermSpec::Comp& s : spec.comps) {
      SspElement& el = elements.emplace_back();
      el.width = s.width;
      el.used = 1;
      el.firstStateIndex = s.first;
      SspCompItem& comp = comps.emplace_back();
      comp.blockIndex = static_cast<int32_t>(elements.size()) - 1;
      comp.blockWidth = s.width;
      if (!s.symbols.empty()) {
        comp.coefficientSymbols = list(s.symbols);
      } else {
        comp.coefficientValues = const_cast<double*>(s.constants.data());
        comp.coefficientsConstant = 1;
      }
      compLinks.push_back(&comp);
    }
    for (const TermSpec::Trend& s : spec.trends) {
      SspTrend& trend = trends.emplace_back();
      trend.kind = s.kind;
      trend.seriesCount = s.series;
      trend.firstStateIndex = s.first;
      trend.width = s.width;
      if (!s.cross.empty()) trend.crossSymbols = list(s.cross);
      trendLinks.push_back(&trend);
    }
    for (const TermSpec::Irreg& s : spec.irregs) {
      SspIrregular& irreg = irregs.emplace_back();
      irreg.used = 1;
      irreg.varianceValue = s.fixed;
      if (s.variance != nullptr) irreg.varianceSymbol = program.symbol(s.variance);
      layoutIrregs.push_back({0, -1, -1, nullptr});
    }
    for (SspIrregular& irreg : irregs) irregLinks.push_back(&irreg);
    stateArray.assign(elements.begin(), elements.end());
    for (size_t k = 0; k < comps.size(); ++k) comps[k].blockIndex = static_cast<int32_t>(k);
    m.stateCount = static_cast<int32_t>(stateArray.size());
    m.stateRecords = stateArray.data();
    m.irregCount = static_cast<int32_t>(irregs.size());
    m.irregRecords = irregs.data();
    response.compCount = static_cast<int32_t>(compLinks.size());
    response.comps = compLinks.data();
    response.trendCount = static_cast<int32_t>(trendLinks.size());
    response.trends = trendLinks.data();
    response.irregCount = static_cast<int32_t>(irregLinks.size());
    response.irregs = irregLinks.data();
    if (!spec.regressors.empty()) response.regressionVariables = list(spec.regressors);
    m.responseCount = 1;
    m.responses = &response;
    m.stateDim = a;
    m.augmentedDim = b;
    m.regressionColumnCount = static_cast<int32_t>(spec.regressors.size());
    m.filterData = &filterData;
    layoutResponse.firstRegression = 0;
    layoutInputs.responses = &layoutResponse;
    layoutInputs.irregulars = layoutIrregs.data();
    runA1.assign(static_cast<size_t>(a), 0.0);
    runA.assign(static_cast<size_t>(std::max(a * b, 1)), 0.0);
    layout.system.stateDim = a;
    layout.system.diffuseCount = b;
    layout.system.initialState = runA1.data();
    layout.system.diffuseLoading = runA.data();
  }
  std::vector<SspElement> stateArray;

  int32_t evaluateMain() { return sspEvalProgramPerObs(g.context, records); }
  int32_t evaluateRun() { return sspEvalElements(run, {&layoutInputs, &layout}); }

  // Every array of the observation side, entry for entry (missing values compare as missing).
  void expectSameArrays() const {
    const SspRunObservations& obs = *run.observations;
    const auto same = [](double x, double y) {
      return (rtIsMissing(x) && rtIsMissing(y)) || x == y;
    };
    for (int64_t r = 0; r < n; ++r) {
      EXPECT_TRUE(same(obs.responses[r], record.responses[r])) << "response " << r;
      EXPECT_EQ(obs.variances[r], record.variances[r]) << "variance " << r;
      EXPECT_EQ(obs.offsets[r], record.offsets[r]) << "offset " << r;
      for (int32_t j = 0; j < a; ++j)
        EXPECT_EQ(obs.stateRows[r * a + j], record.stateLoadings[r * a + j]) << r << "," << j;
      if (record.regressionLoadings != nullptr) {
        ASSERT_NE(obs.regressionRows, nullptr);
        for (int32_t j = 0; j < b; ++j)
          EXPECT_EQ(obs.regressionRows[r * b + j], record.regressionLoadings[r * b + j]) << r;
      }
    }
    EXPECT_EQ(run.data.inducedMissingCounts[0], g.context.data.fsModelArrayB[0]);
    EXPECT_EQ(run.data.missingCounts[0], g.context.data.fsModelArrayA[0]);
    const auto* summary = static_cast<const SeriesSummary*>(g.context.data.fsModelRecords);
    SeriesSummary mine{};
    std::memcpy(&mine, run.data.seriesSummary, sizeof mine);
    EXPECT_EQ(mine.nmiss, summary->nmiss);
    EXPECT_EQ(mine.mean, summary->mean);
  }
};

// The Nile flow (first ten years, 1871-1880) on a local level model: the level is a random-walk
// TREND at state 0, the irregular's variance a fixed value.
const std::vector<double> kNile = {1120, 1160, 963, 1210, 1160, 1160, 813, 1230, 1370, 1140};

TEST(SsmRunEvalElementsTest, NileLocalLevelMatchesTheMainPath) {
  TermSpec terms;
  terms.trends.push_back({kSspTrendRandomWalk, 0, 1, 1, {}});
  terms.irregs.push_back({nullptr, 15099.0});
  BothPaths both("t = y;", 1, 1, {}, {kNile}, terms);
  ASSERT_EQ(both.evaluateMain(), 0);
  ASSERT_EQ(both.evaluateRun(), 0);
  both.expectSameArrays();
  // By hand: Z = (1) and H = 15099 at every year.
  const SspRunObservations& obs = *both.run.observations;
  for (int32_t t = 0; t < 10; ++t) {
    EXPECT_EQ(obs.stateRows[t], 1.0);
    EXPECT_EQ(obs.variances[t], 15099.0);
    EXPECT_EQ(obs.responses[t], kNile[t]);
  }
  // The filter's data record points at the arrays and the layout's initial state.
  EXPECT_EQ(both.filterData.observations->y, obs.responses);
  EXPECT_EQ(both.filterData.observations->rows, obs.stateRows);
  EXPECT_EQ(both.filterData.initialState, both.runA1.data());
}

// The airline passengers (first year, log scale) on a basic structural model: a local linear
// TREND at states 0-1, a trigonometric season block of width 11 at states 2-12 whose COMP
// loads the cosine states (1, 0, 1, 0, ..., 1), and the irregular.
TEST(SsmRunEvalElementsTest, AirlineBasicStructuralModelMatchesTheMainPath) {
  const std::vector<double> air = {112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118};
  std::vector<double> logAir;
  for (double v : air) logAir.push_back(std::log(v));
  TermSpec terms;
  terms.trends.push_back({kSspTrendLocalLinear, 0, 2, 1, {}});
  terms.comps.push_back({2, 11, {}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}});
  terms.irregs.push_back({nullptr, 0.0003});
  BothPaths both("t = y;", 13, 1, {}, {logAir}, terms);
  ASSERT_EQ(both.evaluateMain(), 0);
  ASSERT_EQ(both.evaluateRun(), 0);
  both.expectSameArrays();
  const SspRunObservations& obs = *both.run.observations;
  // By hand: the level, not the slope, then the season's cosine states.
  const double expected[13] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  for (int32_t t = 0; t < 12; ++t)
    for (int32_t j = 0; j < 13; ++j) EXPECT_EQ(obs.stateRows[t * 13 + j], expected[j]) << t;
}

// A model whose loading and variance are programmed from a data variable: COMP coefficients
// (one, c) with c = 2 z, the variance v = 0.5 + z^2, a regressor x, and a random-walk TREND at
// state 2 whose loading is w = 1 + z / 10. z is missing in the third row, x in the fifth.
TEST(SsmRunEvalElementsTest, ProgrammedEntriesMatchTheMainPath) {
  const std::vector<double> y = {1, 2, 3, kMissing, 5, 6};
  const std::vector<double> x = {4, 5, 6, 7, kMissing, 9};
  const std::vector<double> z = {1, 2, kMissing, 4, 5, 0.5};
  TermSpec terms;
  terms.comps.push_back({0, 2, {"one", "c"}, {}});
  terms.trends.push_back({kSspTrendRandomWalk, 2, 1, 1, {"w"}});
  terms.irregs.push_back({"v", 0.0});
  terms.regressors = {"x"};
  BothPaths both("one = 1; c = 2 * z; v = 0.5 + z * z; w = 1 + z / 10;", 3, 1, {"x", "z"},
                 {y, x, z}, terms);
  both.g.program = [&both](int32_t run) {
    const double zt = both.columns[2][static_cast<size_t>(run)];
    const bool gone = rtIsMissing(zt);
    both.g.value("one") = 1.0;
    both.g.value("c") = gone ? kMissing : 2.0 * zt;
    both.g.value("v") = gone ? kMissing : 0.5 + zt * zt;
    both.g.value("w") = gone ? kMissing : 1.0 + zt / 10.0;
    both.g.value("x") = both.columns[1][static_cast<size_t>(run)];
  };
  // The missing variance of the third row stops both paths with the same message.
  ASSERT_EQ(both.evaluateMain(), kSspEvalDataError);
  ASSERT_EQ(both.evaluateRun(), -1);
  EXPECT_EQ(both.run.evalStatus, kSspRunEvalDataError);
  EXPECT_EQ(both.run.evalMessage, kMsgBadVariance);
}

TEST(SsmRunEvalElementsTest, ProgrammedEntriesAndInducedMissingValues) {
  const std::vector<double> y = {1, 2, 3, kMissing, 5, 6};
  const std::vector<double> x = {4, 5, 6, 7, kMissing, 9};
  const std::vector<double> z = {1, 2, 3, 4, 5, 0.5};
  const std::vector<double> u = {1, 1, kMissing, 1, 1, 1};  // makes c missing in row 3
  TermSpec terms;
  terms.comps.push_back({0, 2, {"one", "c"}, {}});
  terms.trends.push_back({kSspTrendRandomWalk, 2, 1, 1, {"w"}});
  terms.irregs.push_back({"v", 0.0});
  terms.regressors = {"x"};
  BothPaths both("one = 1; c = 2 * z * u; v = 0.5 + z * z; w = 1 + z / 10;", 3, 1,
                 {"x", "z", "u"}, {y, x, z, u}, terms);
  both.g.program = [&both](int32_t run) {
    const size_t t = static_cast<size_t>(run);
    const double zt = both.columns[2][t], ut = both.columns[3][t];
    both.g.value("one") = 1.0;
    both.g.value("c") = rtIsMissing(ut) ? kMissing : 2.0 * zt * ut;
    both.g.value("v") = 0.5 + zt * zt;
    both.g.value("w") = 1.0 + zt / 10.0;
    both.g.value("x") = both.columns[1][t];
  };
  ASSERT_EQ(both.evaluateMain(), 0);
  ASSERT_EQ(both.evaluateRun(), 0);
  both.expectSameArrays();
  const SspRunObservations& obs = *both.run.observations;
  // By hand, row by row: Z = (1, 2z, 1 + z/10), X = x, H = 0.5 + z^2.
  for (int32_t t = 0; t < 6; ++t) {
    const double zt = z[static_cast<size_t>(t)];
    EXPECT_EQ(obs.stateRows[t * 3], 1.0);
    EXPECT_EQ(obs.stateRows[t * 3 + 1], t == 2 ? 0.0 : 2.0 * zt) << t;
    EXPECT_DOUBLE_EQ(obs.stateRows[t * 3 + 2], 1.0 + zt / 10.0) << t;
    EXPECT_DOUBLE_EQ(obs.variances[t], 0.5 + zt * zt) << t;
    EXPECT_EQ(obs.regressionRows[t], t == 4 ? 0.0 : x[static_cast<size_t>(t)]) << t;
  }
  // The missing coefficient (row 3) and the missing regressor (row 5) each make only their row's
  // response missing; the response missing in the data (row 4) is not an induced one.
  for (int32_t t = 0; t < 6; ++t)
    EXPECT_EQ(rtIsMissing(obs.responses[t]), t == 2 || t == 3 || t == 4) << t;
  EXPECT_EQ(both.run.data.inducedMissingCounts[0], 2);
  EXPECT_EQ(both.run.data.missingCounts[0], 1);
}

TEST(SsmRunEvalElementsTest, NegativeVarianceNamesTheIrregular) {
  TermSpec terms;
  terms.trends.push_back({kSspTrendRandomWalk, 0, 1, 1, {}});
  terms.irregs.push_back({"v", 0.0});
  BothPaths both("v = z - 2;", 1, 1, {"z"}, {{1, 2, 3}, {3, 1, 4}}, terms);
  SspExeSymbol* name = both.program.symbol("z");
  both.irregs[0].name = name;
  EXPECT_EQ(both.evaluateRun(), -1);
  EXPECT_EQ(both.run.evalStatus, kSspRunEvalDataError);
  EXPECT_EQ(both.run.evalMessage, kMsgBadVariance);
  EXPECT_EQ(both.run.evalElement, name);
}

// Pattern kinds: a TREND of kind 105 with two series loads each value on both states of its
// pair; without symbols every value is 1.
TEST(SsmRunEvalElementsTest, TrendPatternsByKind) {
  TermSpec terms;
  terms.trends.push_back({kSspTrendDecay, 0, 4, 2, {"p", "q"}});
  terms.trends.push_back({kSspTrendLocalLinear, 4, 4, 2, {}});
  terms.irregs.push_back({nullptr, 1.0});
  BothPaths both("p = 3; q = 7;", 8, 1, {}, {{1, 2}}, terms);
  ASSERT_EQ(both.evaluateRun(), 0);
  const double expected[8] = {3, 3, 7, 7, 1, 0, 1, 0};
  for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(both.run.observations->stateRows[j], expected[j]) << j;
}

// A distributed response carried in the state at state 1 (signal states: the level at 0): its
// terms load on its signal row and a unit on its own state, on both paths alike; its START
// series must be 0 or 1, present, never two 1s in a row, and neither all 1s nor all 0s.
TEST(SsmRunEvalElementsTest, DistributedResponseAndItsStartSeries) {
  struct Case {
    std::vector<double> start;
    bool accepted;
  };
  const std::vector<Case> cases = {{{0, 1, 0, 1}, true},     {{0, 1, 1, 0}, false},
                                   {{0, 0, 0, 0}, false},    {{1, 1, 1, 1}, false},
                                   {{0, 2, 0, 1}, false},    {{0, kMissing, 0, 1}, false}};
  for (const Case& c : cases) {
    TermSpec terms;
    terms.trends.push_back({kSspTrendRandomWalk, 0, 1, 1, {}});
    terms.irregs.push_back({nullptr, 2.0});
    BothPaths both("", 2, 1, {"s"}, {{5, 6, 7, 8}, c.start}, terms);
    SspModelDecl& model = both.g.context.decls.modelDecls[0];
    model.distribute = 1;
    model.startVariable = both.g.fake.symbol("s");
    model.responseStateIndex = 1;
    both.g.context.model.baseStateDim = 1;
    both.g.context.decls.flowModelCount = 1;
    both.response.distribute = 1;
    both.response.startVariable = both.program.symbol("s");
    both.response.responseStateIndex = 1;
    both.layout.signalStates = 1;
    const int32_t mainStatus = both.evaluateMain();
    const int32_t runStatus = both.evaluateRun();
    EXPECT_EQ(mainStatus == 0, c.accepted);
    EXPECT_EQ(runStatus == 0, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(both.run.evalMessage, kMsgBadStart);
      EXPECT_EQ(both.run.evalElement, both.response.startVariable);
      continue;
    }
    both.expectSameArrays();
    const SspRunObservations& obs = *both.run.observations;
    for (int32_t t = 0; t < 4; ++t) {
      EXPECT_EQ(obs.signalRows[t], both.g.context.model.respStateLoading[t]) << t;
      EXPECT_EQ(obs.signalRows[t], 1.0) << t;          // the level, on the signal row
      EXPECT_EQ(obs.stateRows[t * 2], 0.0) << t;       // not on the observation row
      EXPECT_EQ(obs.stateRows[t * 2 + 1], 1.0) << t;   // which loads the response's state
      EXPECT_EQ(obs.startValues[0][t], c.start[static_cast<size_t>(t)]);
    }
    // The refresh starts the response's state at its first value; a missing one leaves the
    // initial mean as the layout gave it.
    SspProgramAtTimeSetup setup;
    setup.layout = &both.layoutInputs;
    setup.initialState = both.runA1.data();
    both.runA1[1] = -3.0;
    both.run.observations->responses[0] = kMissing;
    ASSERT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
    EXPECT_EQ(both.runA1[1], -3.0);
    both.run.observations->responses[0] = 5.0;
    ASSERT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
    EXPECT_EQ(both.runA1[1], 5.0);
  }
}

// The per-time refresh after a parameter change against the main path's refresh of the same
// programmed model: the COMP coefficients (one, a z), the TREND loading 1 + a z / 10 and the
// variance a^2 + z^2 of every row.
TEST(SsmRunEvalElementsTest, PerTimeRefreshMatchesTheMainPath) {
  const std::vector<double> y = {1, 2, 3, 4, 5};
  const std::vector<double> z = {0.5, 1, 2, 3, 4};
  TermSpec terms;
  terms.comps.push_back({0, 2, {"one", "c"}, {}});
  terms.trends.push_back({kSspTrendRandomWalk, 2, 1, 1, {"w"}});
  terms.irregs.push_back({"v", 0.0});
  BothPaths both("parms a; one = 1; c = a * z; v = a * a + z * z; w = 1 + a * z / 10;", 3, 1,
                 {"z"}, {y, z}, terms, {"a"});
  double a = 2.0;
  both.g.program = [&both, &a](int32_t) {
    const double zt = both.g.value("z");
    both.g.value("one") = 1.0;
    both.g.value("c") = a * zt;
    both.g.value("v") = a * a + zt * zt;
    both.g.value("w") = 1.0 + a * zt / 10.0;
  };
  both.parms[0] = a;
  ASSERT_EQ(both.evaluateMain(), 0);
  ASSERT_EQ(both.evaluateRun(), 0);
  both.expectSameArrays();
  SspFilterSetup mainSetup{};
  mainSetup.timePattern = &both.pattern;
  mainSetup.observations = &both.record;
  both.g.context.model.filterData = &mainSetup;
  both.g.context.estimation.missingChecked = 1;
  SspProgramAtTimeSetup setup;
  setup.layout = &both.layoutInputs;
  for (double next : {0.7, -1.5}) {
    a = next;
    both.parms[0] = next;
    ASSERT_EQ(sspPrepareLikelihood(both.g.context, 0), 0);
    ASSERT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
    both.expectSameArrays();
    EXPECT_DOUBLE_EQ(both.run.observations->stateRows[3 * 4 + 1], next * 4.0);
    EXPECT_DOUBLE_EQ(both.run.observations->variances[4], next * next + 16.0);
  }
}

// The per-time refresh: after a parameter change the coefficient and variance rows follow the
// program; depth 2 leaves them; depth 1 runs the program once and copies its values to every
// time point; a missing coefficient at time point 3 stops the pass after three rows.
TEST(SsmRunEvalElementsTest, PerTimeRefreshFollowsTheParameters) {
  TermSpec terms;
  terms.comps.push_back({0, 1, {"c"}, {}});
  terms.irregs.push_back({"v", 0.0});
  BothPaths both("parms a; c = a * z; v = a * a + z;", 1, 1, {"z"},
                 {{1, 2, 3, 4, 5}, {1, 2, 3, kMissing, 5}}, terms, {"a"});
  both.parms[0] = 2.0;
  SspProgramAtTimeSetup setup;
  setup.layout = &both.layoutInputs;
  // The element evaluation stops at the missing z of row 4 (a missing variance).
  EXPECT_EQ(both.evaluateRun(), -1);
  both.columns[1][3] = 4;
  both.rows[static_cast<size_t>(2 * 3 + 1)] = 4;
  ASSERT_EQ(both.evaluateRun(), 0);
  SspRunObservations& obs = *both.run.observations;
  for (int32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(obs.stateRows[t], 2.0 * (t + 1));
    EXPECT_EQ(obs.variances[t], 4.0 + (t + 1));
  }
  both.parms[0] = 3.0;
  setup.depth[1] = kSspDepthNone;
  EXPECT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
  EXPECT_EQ(obs.stateRows[4], 10.0);
  setup.depth[1] = kSspDepthEveryTime;
  ASSERT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
  for (int32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(obs.stateRows[t], 3.0 * (t + 1));
    EXPECT_EQ(obs.variances[t], 9.0 + (t + 1));
  }
  setup.depth[0] = kSspDepthFirstTime;
  both.parms[0] = 1.0;
  ASSERT_EQ(sspEvalProgramAtTime(both.run, 0, setup), 0);
  for (int32_t t = 0; t < 5; ++t) {
    EXPECT_EQ(obs.stateRows[t], 1.0);
    EXPECT_EQ(obs.variances[t], 2.0);
  }
  // z missing at time point 3: rows 0 to 2 are rewritten, the pass stops and the counter rises.
  both.rows[static_cast<size_t>(2 * 3 + 1)] = kMissing;
  both.parms[0] = 5.0;
  EXPECT_EQ(sspEvalProgramAtTime(both.run, 1, setup), kSspAtTimeStopped);
  EXPECT_EQ(both.run.model.groupCounters[0], 1);
  for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(obs.stateRows[t], 5.0 * (t + 1));
  EXPECT_EQ(obs.stateRows[3], 1.0);
  // A summed variance below zero.
  both.rows[static_cast<size_t>(2 * 3 + 1)] = -30;
  both.run.model.groupCounters[0] = 0;
  EXPECT_EQ(sspEvalProgramAtTime(both.run, 1, setup), kSspAtTimeNegativeVariance);
}

// The check for missing model values runs at the first program run of every BY group: a
// STATE transition value that the program computes from a variable missing in the second
// group's first row stops that group's pass, though the first group's pass had done its check.
TEST(SsmRunEvalElementsTest, EveryByGroupChecksItsModelValuesAgain) {
  TermSpec terms;
  terms.comps.push_back({0, 1, {"c"}, {}});
  terms.irregs.push_back({"v", 0.0});
  BothPaths both("parms a; c = a * z; v = a * a; d = u;", 1, 1, {"z", "u"},
                 {{1, 2, 3}, {1, 2, 3}, {0.5, 0.5, 0.5}}, terms, {"a"});
  both.parms[0] = 2.0;
  ASSERT_EQ(both.evaluateRun(), 0);
  SspElement& block = both.run.model.stateRecords[0];
  block.transitionConstant = 0;
  block.transition.symbols = both.list({"d"});
  SspProgramAtTimeSetup setup;
  setup.layout = &both.layoutInputs;
  SspModelPart& m = both.run.model;
  m.groupCounters[0] = m.groupCounters[1] = 0;  // the driver's start of a group
  ASSERT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
  // The next group: u is missing in its first row.
  both.rows[static_cast<size_t>(3 * 0 + 2)] = kMissing;
  m.groupCounters[0] = m.groupCounters[1] = 0;
  EXPECT_EQ(sspEvalProgramAtTime(both.run, 1, setup), kSspAtTimeStopped);
  EXPECT_EQ(m.groupCounters[0], 1);
  // Within the group the check is not repeated: with the counter cleared by hand the pass
  // runs through.
  m.groupCounters[0] = 0;
  EXPECT_EQ(sspEvalProgramAtTime(both.run, 1, setup), 0);
}

}  // namespace
