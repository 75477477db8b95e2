// One response's terms at an observation row, as both run paths evaluate them: the loadings of
// COMP and TREND terms and regressors where the scheme routes them, offsets of stateless blocks,
// the observation variance, and what a missing or refused value does. The symbols are plain
// cells read through a reader, as the paths read their program's values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "procs/statespace/model/observation_response.h"
#include "runtime/missing.h"

namespace {

using ssm::SspObservationScheme;
using ssm::SspTermFault;

struct Cell {
  double value = 0.0;
};
double* valueOf(const Cell* cell) { return const_cast<double*>(&cell->value); }
using Reader = double* (*)(const Cell*);
using Terms = ssm::SspResponseTerms<Cell>;
using Pass = ssm::SspResponseTermPass<Cell, Reader>;

// A COMP on states from `first`, its coefficients the symbols, or the values without them.
ssm::SspCompTermView<Cell> compOn(int32_t first, int32_t width, Cell* const* symbols,
                                  const double* values) {
  ssm::SspCompTermView<Cell> comp;
  comp.coefficientSymbols = {symbols, symbols != nullptr ? width : 0};
  comp.coefficientValues = values;
  comp.width = width;
  comp.firstState = first;
  return comp;
}

// A row of a model with 4 states and 3 regression columns, and a response-state row of 4 with
// 2 regressor places.
struct Row {
  std::vector<double> state = std::vector<double>(4, 0.0);
  std::vector<double> regression = std::vector<double>(3, 0.0);
  std::vector<double> responseState = std::vector<double>(4, 0.0);
  std::vector<double> responseRegressors = std::vector<double>(2, 0.0);
  double response = 10.0, offset = 0.0, variance = -1.0;
  int32_t induced = 0;
  ssm::SspObservationRowTargets targets() {
    return {state.data(),
            regression.data(),
            responseState.data(),
            responseRegressors.data(),
            &response,
            &induced,
            &offset,
            &variance};
  }
};
constexpr ssm::SspObservationRowShape kShape{4, 3, 2};

// c = (2, x) on states 0-1; a level TREND of two series with CROSS= (0.5, 1 by default) on
// states 2-3; the regressor x in column 2; variance v. Missing x: the loading and the column
// take 0 and the response is missing once per term that read it.
TEST(SspObservationResponseTest, APlainRowLoadsItsTermsAndSumsItsVariance) {
  Cell two{2.0}, x{3.0}, cross{0.5}, v{4.0};
  Cell* coefficients[] = {&two, &x};
  Cell* regressors[] = {&x};
  Cell* crossSymbols[] = {&cross};
  Terms terms;
  terms.comps.push_back(compOn(0, 2, coefficients, nullptr));
  terms.trends.push_back({{101, 2, 0, nullptr}, 2, 2, {crossSymbols, 1}});
  terms.regressors = {regressors, 1};
  terms.firstRegression = 2;
  terms.irregs.push_back({.varianceSymbol = &v});
  const double fixedVariance = 1.5;
  terms.irregs.push_back({.valueAt = &fixedVariance});
  Pass pass(SspObservationScheme::kPlain, kShape, valueOf, {terms});

  Row row;
  ASSERT_FALSE(pass.evaluate(terms, row.targets()).failed());
  EXPECT_EQ(row.state, (std::vector<double>{2, 3, 0.5, 1}));
  EXPECT_EQ(row.regression, (std::vector<double>{0, 0, 3}));
  EXPECT_EQ(row.responseState, (std::vector<double>(4, 0.0)));
  EXPECT_DOUBLE_EQ(row.variance, 5.5);
  EXPECT_EQ(row.response, 10.0);
  EXPECT_EQ(row.induced, 0);

  x.value = kRtMissing;
  Row gap;
  ASSERT_FALSE(pass.evaluate(terms, gap.targets()).failed());
  EXPECT_EQ(gap.state, (std::vector<double>{2, 0, 0.5, 1}));
  EXPECT_EQ(gap.regression, (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(rtIsMissing(gap.response));
  EXPECT_EQ(gap.induced, 2);
}

// A stateless block with c = (2, -1), a0 = (3, 4) and A1 = [[1, 0], [0, 1]] from column 1:
// the offset 2*3 - 4 = 2 and the columns (2, -1); two such COMPs add their offsets.
TEST(SspObservationResponseTest, AStatelessCompIsAnOffsetAndRegressionColumns) {
  const double c[] = {2, -1}, a0[] = {3, 4}, a1[] = {1, 0, 0, 1};
  Terms terms;
  ssm::SspCompTermView<Cell> comp = compOn(0, 2, nullptr, c);
  comp.offset = true;
  comp.a0Values = a0;
  comp.a1Values = a1;
  comp.diffuseCount = 2;
  comp.firstColumn = 1;
  terms.comps = {comp, comp};
  Pass pass(SspObservationScheme::kPlain, kShape, valueOf, {terms});
  Row row;
  ASSERT_FALSE(pass.evaluate(terms, row.targets()).failed());
  EXPECT_DOUBLE_EQ(row.offset, 4.0);
  EXPECT_EQ(row.regression, (std::vector<double>{0, 2, -1}));
  EXPECT_EQ(row.state, (std::vector<double>(4, 0.0)));
  EXPECT_DOUBLE_EQ(row.variance, 0.0);
}

// A distributed response in the flow scheme: its terms and regressors go to its response-state
// row only (a missing regressor there makes the response missing), and it loads a unit on its
// own state. A lagged response in the DEPLAG scheme loads a unit on its first lag state.
TEST(SspObservationResponseTest, AResponseHeldInTheStateLoadsItsOwnRows) {
  Cell x{kRtMissing};
  Cell* regressors[] = {&x};
  const double c[] = {1.5};
  Terms terms;
  terms.roles = {.distributed = true};
  terms.comps.push_back(compOn(1, 1, nullptr, c));
  terms.regressors = {regressors, 1};
  terms.firstRegression = 0;
  terms.irregs.push_back({.inState = true, .stateIndex = 2});
  terms.responseState = 3;
  Pass flow(SspObservationScheme::kFlow, kShape, valueOf, {terms});
  Row row;
  ASSERT_FALSE(flow.evaluate(terms, row.targets()).failed());
  EXPECT_EQ(row.state, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(row.responseState, (std::vector<double>{0, 1.5, 1, 0}));
  EXPECT_EQ(row.regression, (std::vector<double>(3, 0.0)));
  EXPECT_EQ(row.responseRegressors, (std::vector<double>{0, 0}));
  EXPECT_EQ(row.induced, 1);
  EXPECT_DOUBLE_EQ(row.variance, 0.0);

  terms.roles = {.lagged = true};
  terms.firstLagState = 0;
  x.value = 7.0;
  Pass lagged(SspObservationScheme::kDeplag, kShape, valueOf, {terms});
  Row lagRow;
  ASSERT_FALSE(lagged.evaluate(terms, lagRow.targets()).failed());
  EXPECT_EQ(lagRow.state, (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(lagRow.responseState, (std::vector<double>{0, 1.5, 1, 0}));
  EXPECT_EQ(lagRow.responseRegressors, (std::vector<double>{7, 0}));
  // A lag table without first lag states, or a state past the row, is an inconsistent model.
  terms.firstLagState = -2;
  Row bad;
  EXPECT_EQ(lagged.evaluate(terms, bad.targets()).fault, SspTermFault::kInconsistent);
}

// What stops a row: a value that is not a number names its symbol and value; a missing or
// negative variance names its IRREG; terms outside the row are an inconsistent model.
TEST(SspObservationResponseTest, RefusedValuesAndBadVariancesStopTheRow) {
  Cell inf{std::numeric_limits<double>::infinity()}, name{0.0}, v{-1.0};
  Cell* coefficients[] = {&inf};
  struct Case {
    Terms terms;
    SspTermFault fault;
    const Cell* symbol;
  };
  std::vector<Case> cases(4);
  cases[0].terms.comps.push_back(compOn(0, 1, coefficients, nullptr));
  cases[0].fault = SspTermFault::kNotFinite;
  cases[0].symbol = &inf;
  cases[1].terms.irregs.push_back({.varianceSymbol = &v, .name = &name});
  cases[1].fault = SspTermFault::kBadVariance;
  cases[1].symbol = &name;
  cases[2].terms.irregs.push_back({.value = kRtMissing, .name = &name});
  cases[2].fault = SspTermFault::kBadVariance;
  cases[2].symbol = &name;
  const double c[] = {1, 1};
  cases[3].terms.comps.push_back(compOn(3, 2, nullptr, c));
  cases[3].fault = SspTermFault::kInconsistent;
  cases[3].symbol = nullptr;
  for (Case& k : cases) {
    Pass pass(SspObservationScheme::kPlain, kShape, valueOf, {k.terms});
    Row row;
    const ssm::SspTermFailure<Cell> failure = pass.evaluate(k.terms, row.targets());
    EXPECT_EQ(failure.fault, k.fault);
    EXPECT_EQ(failure.symbol, k.symbol);
  }
  Pass pass(SspObservationScheme::kPlain, kShape, valueOf, {cases[0].terms});
  Row row;
  EXPECT_TRUE(std::isinf(pass.evaluate(cases[0].terms, row.targets()).value));
}

}  // namespace
