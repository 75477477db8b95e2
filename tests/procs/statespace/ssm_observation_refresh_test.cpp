// The refresh of the observation side for new parameter values that both run paths run
// (model/observation_refresh.h), over symbols of its own: which rows get the program's values,
// where a response's routing puts them, and where a missing value or the path stops the pass.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/observation_refresh.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

struct Symbol {
  double value = 0.0;
};
double* valueOf(const Symbol* symbol) { return const_cast<double*>(&symbol->value); }
using Reader = double* (*)(const Symbol*);

// Three rows of one response over four states: a COMP on states 0 and 1 with coefficients a and
// b, a local linear TREND on states 2 and 3 whose CROSS= coefficient x loads its level (state
// 2). The program sets a = u + 1, b = 2 (u + 1), x = -u at row u; b is missing at `missingAt`.
struct Program final : SspRefreshHooks<Symbol> {
  Symbol a, b, x, compName, trendName;
  int32_t missingAt = -1, stopAt = -1;
  std::vector<int32_t> runs, variances;
  int32_t starts = 0;
  const Symbol* missingSymbol = nullptr;
  const Symbol* missingItem = nullptr;

  bool stopsAt(int32_t u) override { return u == stopAt; }
  int32_t runRow(int32_t u) override {
    runs.push_back(u);
    a.value = u + 1;
    b.value = u == missingAt ? kRtMissing : 2.0 * (u + 1);
    x.value = -u;
    return 0;
  }
  int32_t missing(const SspRefreshMissing<Symbol>& m, int32_t) override {
    missingSymbol = m.symbol;
    missingItem = m.item;
    return 9;
  }
  int32_t variance(int32_t, int32_t, int64_t k) override {
    variances.push_back(static_cast<int32_t>(k));
    return 0;
  }
  void startCarried() override { ++starts; }
};

struct Case {
  const char* name;
  bool everyRow;
  bool distributed;  // the response is observed through its response state
  int32_t missingAt, stopAt;
  int32_t status;
  std::vector<int32_t> runs, variances;
  std::vector<double> stateRows, responseStateRows;  // preset -1: not written
};

TEST(SsmObservationRefreshTest, RowsRoutingAndStops) {
  const std::vector<double> none(12, -1.0);
  const std::vector<Case> cases = {
      {"every row", true, false, -1, -1, 0, {0, 1, 2}, {0, 1, 2},
       {1, 2, 0, -1, 2, 4, -1, -1, 3, 6, -2, -1}, none},
      {"first row only: its values at every row", false, false, -1, -1, 0, {0}, {0, 1, 2},
       {1, 2, 0, -1, 1, 2, 0, -1, 1, 2, 0, -1}, none},
      {"a distributed response: its response-state rows", true, true, -1, -1, 0, {0, 1, 2},
       {0, 1, 2}, none, {1, 2, 0, -1, 2, 4, -1, -1, 3, 6, -2, -1}},
      {"a missing coefficient stops before the row's variance", true, false, 1, -1, 9, {0, 1},
       {0}, {1, 2, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1}, none},
      {"the path stops the pass", true, false, -1, 1, 0, {0}, {0},
       {1, 2, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program;
    program.missingAt = c.missingAt;
    program.stopAt = c.stopAt;
    std::vector<double> stateRows(12, -1.0), responseStateRows(12, -1.0);
    Symbol* compSymbols[2] = {&program.a, &program.b};
    Symbol* cross[1] = {&program.x};
    std::vector<SspRefreshedResponse<Symbol>> terms(1);
    terms[0].roles = {c.distributed, false, false};
    terms[0].comps.push_back({{compSymbols, 2}, 0, 2, &program.compName});
    terms[0].trends.push_back(
        {{kSspTrendLocalLinear, 1, 0, nullptr}, {cross, 1}, 2, 2, &program.trendName});
    const SspRefreshPass<Symbol, Reader> pass{.rows = 3,
                                              .responses = 1,
                                              .stateRows = stateRows.data(),
                                              .stateDim = 4,
                                              .responseStateRows = responseStateRows.data(),
                                              .responseStateWidth = 4,
                                              .everyRow = c.everyRow,
                                              .valueOf = valueOf,
                                              .terms = &terms};
    EXPECT_EQ(sspRefreshObservations(pass, program), c.status);
    EXPECT_EQ(program.runs, c.runs);
    EXPECT_EQ(program.variances, c.variances);
    EXPECT_EQ(stateRows, c.stateRows);
    EXPECT_EQ(responseStateRows, c.responseStateRows);
    EXPECT_EQ(program.starts, 1);
    if (c.status == 9) {
      EXPECT_EQ(program.missingSymbol, &program.b);
      EXPECT_EQ(program.missingItem, &program.compName);
    }
  }
}

}  // namespace
