// The rules both run paths' dependency analyses follow for which entries depend on a parameter
// and in what order: a general block's transition entries by the form of T and its listed
// pattern, a covariance option's dependent symbols, the states a COMP's coefficients load, the
// DEPLAG lag coefficients given by symbols. The expected entries are written out from the
// definitions: T(i, j) of a block from state f of width w sits at (f + i, f + j), element k of a
// full T at row k / w, column k % w.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "procs/statespace/model/dependent_entries.h"

namespace {

using ssm::SspDependentTransitionEntry;
using ssm::SspTransitionSymbolsView;

// (row, column, symbol, first of its symbol)
using Cell = std::tuple<int32_t, int32_t, int32_t, bool>;

std::vector<Cell> entriesOf(const SspTransitionSymbolsView& view, const std::set<int32_t>& depend) {
  std::vector<Cell> out;
  ssm::sspForEachDependentTransitionEntry(
      view, [&](int32_t k) { return depend.count(k) > 0; },
      [&](const SspDependentTransitionEntry& e) {
        out.emplace_back(e.row, e.column, e.symbol, e.firstOfSymbol);
      });
  return out;
}

TEST(SsmDependentEntriesTest, TransitionEntriesByFormAndPattern) {
  // A pattern listing positions 0, 1, 5 and 7 of a 3 x 3 T, row by row; 5 is fixed by it.
  static const int32_t listed[] = {0, 1, 5, 7};
  static const int32_t fixedMarks[] = {0, 0, 1, 0};
  static const int32_t outside[] = {2, 9};  // 9 lies beyond the symbols
  struct Case {
    std::string name;
    SspTransitionSymbolsView view;
    std::set<int32_t> depend;
    std::vector<Cell> expected;
  };
  const Case cases[] = {
      {"identity: one symbol for the whole diagonal",
       {ssm::kSspFormIdentity, 3, 4, 1},
       {0},
       {{4, 4, 0, true}, {5, 5, 0, false}, {6, 6, 0, false}}},
      {"identity whose symbol does not depend", {ssm::kSspFormIdentity, 3, 4, 1}, {}, {}},
      {"diagonal: symbol k on (f + k, f + k)",
       {ssm::kSspFormDiagonal, 3, 2, 3},
       {0, 2},
       {{2, 2, 0, true}, {4, 4, 2, true}}},
      {"full: row-major symbols",
       {ssm::kSspFormFull, 2, 1, 4},
       {1, 2, 3},
       {{1, 2, 1, true}, {2, 1, 2, true}, {2, 2, 3, true}}},
      {"full with a pattern: only listed positions it does not fix",
       {ssm::kSspFormFull, 3, 0, 9, 4, listed, fixedMarks},
       {0, 3, 5, 7, 8},
       {{0, 0, 0, true}, {2, 1, 7, true}}},
      {"diagonal with a pattern, a position beyond the symbols skipped",
       {ssm::kSspFormDiagonal, 3, 1, 3, 2, outside, nullptr},
       {0, 1, 2},
       {{3, 3, 2, true}}},
      {"no symbols tested (another kind, or fixed values)", {ssm::kSspFormFull, 2, 0, 0}, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entriesOf(c.view, c.depend), c.expected);
  }
}

TEST(SsmDependentEntriesTest, ViewsTestOnlyAGeneralBlocksFreeTransition) {
  ssm::SspStateDecl decl{};
  decl.kind = ssm::kSspStateGeneral;
  decl.tForm = ssm::kSspFormFull;
  decl.width = 2;
  decl.firstStateIndex = 3;
  decl.tSymbols.count = 4;
  EXPECT_EQ(ssm::sspTransitionSymbolsViewOf(decl).symbolCount, 4);
  EXPECT_EQ(ssm::sspTransitionSymbolsViewOf(decl).firstState, 3);
  decl.tValuesFixed = 1;
  EXPECT_EQ(ssm::sspTransitionSymbolsViewOf(decl).symbolCount, 0);
  decl.tValuesFixed = 0;
  decl.kind = ssm::kSspStateCycle;
  EXPECT_EQ(ssm::sspTransitionSymbolsViewOf(decl).symbolCount, 0);
}

// A monthly trigonometric season keeps harmonics of 2 states (j < 6) and the single state of the
// Nyquist harmonic 6; with k series each harmonic's states hold the series side by side, so
// series i's first state in harmonic h sits at (states before h) * k + i.
TEST(SsmDependentEntriesTest, CompCoefficientsLoadEveryPlaceOfTheirSeries) {
  static const int32_t allHarmonics[] = {1, 2, 3, 4, 5, 6};
  static const int32_t twoHarmonics[] = {1, 6};
  const ssm::SspBlockSeriesShape general{ssm::kSspStateGeneral, 2};
  const ssm::SspBlockSeriesShape season{ssm::kSspStateSeason, 1, 12, 6, allHarmonics};
  const ssm::SspBlockSeriesShape twoSeries{ssm::kSspStateSeason, 2, 12, 2, twoHarmonics};
  using Load = std::pair<int32_t, int32_t>;  // (coefficient, state)
  struct Case {
    std::string name;
    ssm::SspCompCoefficientsView comp;
    std::set<int32_t> depend;
    std::vector<Load> expected;
  };
  const Case cases[] = {
      {"the whole block: coefficient k on element k", {5, 0, 3, general}, {0, 2}, {{0, 5}, {2, 7}}},
      {"series 2 of a general block", {5, 2, 1, general}, {0}, {{0, 6}}},
      {"series 1 of a season: the first state of each harmonic",
       {3, 1, 1, season},
       {0},
       {{0, 3}, {0, 5}, {0, 7}, {0, 9}, {0, 11}, {0, 13}}},
      {"series 2 of a season of two series", {0, 2, 1, twoSeries}, {0}, {{0, 1}, {0, 5}}},
      {"a spread loading is one over the whole block",
       {3, 1, 11, season},
       {0, 2, 4},
       {{0, 3}, {2, 5}, {4, 7}}},
      {"a coefficient that does not depend", {3, 1, 1, season}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Load> loads;
    ssm::sspForEachDependentCompCoefficient(
        c.comp, [&](int32_t k) { return c.depend.count(k) > 0; },
        [&](int32_t k, int32_t state) { loads.emplace_back(k, state); });
    EXPECT_EQ(loads, c.expected);
  }
}

TEST(SsmDependentEntriesTest, CovarianceSymbolsAndLagCoefficients) {
  std::vector<int32_t> seen;
  // The identity form tests its first symbol alone, even when others would depend.
  ssm::sspForEachDependentCovSymbol(
      ssm::kSspFormIdentity, 3, [](int32_t) { return true; },
      [&](int32_t k) { seen.push_back(k); });
  EXPECT_EQ(seen, (std::vector<int32_t>{0}));
  seen.clear();
  ssm::sspForEachDependentCovSymbol(
      ssm::kSspFormFull, 3, [](int32_t k) { return k != 1; },
      [&](int32_t k) { seen.push_back(k); });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 2}));

  // Two responses: pairs 0 (no symbols), 1 (two lags), 2 (one lag, symbols given), 3 (none).
  int32_t s[4] = {10, 11, 12, 13};
  int32_t* pair1[] = {&s[0], &s[1]};
  int32_t* pair2[] = {&s[2]};
  int32_t** symbols[] = {nullptr, pair1, pair2, nullptr};
  const int32_t given[] = {0, 1, 1, 1};
  const int32_t lags[] = {3, 2, 1, 0};
  const ssm::SspLagCoefficientSymbols<int32_t> table{2, given, symbols, lags};
  std::vector<std::tuple<int64_t, int32_t, int32_t>> visits;
  ssm::sspForEachDependentLagCoefficient(
      table, [](const int32_t* v) { return *v != 11; },
      [&](int64_t cell, int32_t lag, int32_t* v) { visits.emplace_back(cell, lag, *v); });
  EXPECT_EQ(visits, (std::vector<std::tuple<int64_t, int32_t, int32_t>>{{1, 0, 10}, {2, 0, 12}}));

  // Laid out: response 0's first lag state is 5, response 1's 8; pair 1 (response 0 on series
  // 1) has its lags in states 9 and 10, pair 2 (response 1 on series 0) in state 6. A
  // coefficient sits on its response's first lag row, in its lag's column; a lag past the pair's
  // count, a pair without lag states or before the layout has no place.
  const int32_t first[] = {5, 8};
  int32_t lagStates1[] = {9, 10}, lagStates2[] = {6};
  int32_t* lagStates[] = {nullptr, lagStates1, lagStates2, nullptr};
  const ssm::SspLagCoefficientSymbols<int32_t> laid{2, given, symbols, lags, first, lagStates};
  using Place = std::pair<int32_t, int32_t>;
  const auto place = [](const ssm::SspLagCoefficientSymbols<int32_t>& x, int64_t cell,
                        int32_t lag) {
    const ssm::SspLagCoefficientPlace p = ssm::sspLagCoefficientPlace(x, cell, lag);
    return Place{p.row, p.column};
  };
  EXPECT_EQ(place(laid, 1, 0), Place(5, 9));
  EXPECT_EQ(place(laid, 1, 1), Place(5, 10));
  EXPECT_EQ(place(laid, 2, 0), Place(8, 6));
  EXPECT_EQ(place(laid, 2, 1), Place(-1, -1));
  EXPECT_EQ(place(laid, 0, 0), Place(-1, -1));
  EXPECT_EQ(place(laid, 4, 0), Place(-1, -1));
  EXPECT_EQ(place(table, 1, 0), Place(-1, -1));
}

// Three parameters over three IRREG items: item 0 depends on parameters 0 and 2, item 2 on 1;
// item 1 on none, and an item outside the range is left out.
TEST(SsmDependentEntriesTest, ParametersOfEachItemInParameterOrder) {
  const int32_t items0[] = {0}, slots0[] = {4};
  const int32_t items1[] = {2, 7}, slots1[] = {0, 1};
  const int32_t items2[] = {0}, slots2[] = {3};
  const ssm::SspParmItems lists[] = {{items0, slots0, 1}, {items1, slots1, 2}, {items2, slots2, 1}};
  const auto byItem = ssm::sspParmsByItem(3, 3, [&](int32_t p) { return lists[p]; });
  ASSERT_EQ(byItem.size(), 3u);
  auto pairs = [](const std::vector<ssm::SspItemParm>& v) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const ssm::SspItemParm& p : v) out.emplace_back(p.parm, p.slot);
    return out;
  };
  EXPECT_EQ(pairs(byItem[0]), (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {2, 3}}));
  EXPECT_TRUE(byItem[1].empty());
  EXPECT_EQ(pairs(byItem[2]), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
}

}  // namespace
