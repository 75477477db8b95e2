// The pre-sample terms of lagged equations and the spare lag columns that carry them: the
// number of terms per equation, whether they fit, and which column each takes.
#include "procs/statespace/model/presample_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ssm;

// A lag structure by hand: per pair [r][q] the lags of q in r's equation.
struct Shape {
  explicit Shape(std::vector<std::vector<std::vector<int32_t>>> lags) {
    n = static_cast<int32_t>(lags.size());
    takesPart.assign(n, 0);
    lagStates.assign(n, 0);
    count.assign(static_cast<size_t>(n) * n, 0);
    largest.assign(static_cast<size_t>(n) * n, 0);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t q = 0; q < n; ++q) {
        const std::vector<int32_t>& l = lags[r][q];
        if (l.empty()) continue;
        takesPart[r] = takesPart[q] = 1;
        count[r * n + q] = static_cast<int32_t>(l.size());
        largest[r * n + q] = l.back();
        lagStates[q] = std::max(lagStates[q], l.back());
      }
    shape = {n, takesPart.data(), lagStates.data(), count.data(), largest.data()};
  }
  int32_t n;
  std::vector<int32_t> takesPart, lagStates, count, largest;
  SspLagShape shape;
};

using Slots = std::vector<std::pair<int32_t, int32_t>>;  // (response, place) of each term

Slots slotsOf(const Shape& s, int32_t r) {
  Slots out;
  for (int32_t k = 1; k <= sspPresampleTermCount(s.shape, r); ++k) {
    SspPresampleSlot slot;
    if (!sspPresampleSlotOf(s.shape, r, k, slot)) break;
    out.emplace_back(slot.response, slot.place);
  }
  return out;
}

TEST(SspPresampleTerms, TermsAndTheirColumns) {
  struct Case {
    std::string what;
    std::vector<std::vector<std::vector<int32_t>>> lags;
    bool fits;
    std::vector<Slots> slots;  // per response
  };
  const std::vector<Case> cases = {
      // y(t) on y(t-1), y(t-2), y(t-3): observations 1 and 2 take its own spare columns.
      {"own lags 1 to 3", {{{1, 2, 3}}}, true, {{{0, 1}, {0, 2}}}},
      // Lags 1 and 3 only: the largest lag counts, not the number of lags.
      {"own lags 1 and 3", {{{1, 3}}}, true, {{{0, 1}, {0, 2}}}},
      {"one lag: no term", {{{1}}}, true, {{}}},
      // y1 on y1(t-1) and y2(t-1), y2(t-2); y2 on y2(t-1): y1's one term takes y2's spare
      // column, y2 has none.
      {"a cross lag", {{{1}, {1, 2}}, {{}, {1}}}, true, {{{1, 1}}, {}}},
      // Two equations of order 2 in both responses: each takes one spare column, in order.
      {"two of order 2", {{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}}, true, {{{0, 1}}, {{1, 1}}}},
      // Three equations of order 3 share y2's two spare columns: six terms do not fit, and the
      // states before the sample stay diffuse.
      {"too few spare columns",
       {{{1}, {1, 2, 3}, {}}, {{}, {1, 2, 3}, {}}, {{}, {1, 2, 3}, {1}}},
       false,
       {{}, {}, {}}},
  };
  for (const Case& c : cases) {
    const Shape s(c.lags);
    EXPECT_EQ(sspPresampleTermsFit(s.shape), c.fits) << c.what;
    for (int32_t r = 0; r < s.n; ++r) EXPECT_EQ(slotsOf(s, r), c.slots[r]) << c.what << ", " << r;
  }
}

// The spare lag columns that no term takes are flagged idle: nothing loads them. Each case
// gives the responses' first lag columns and the diffuse dimension of its layout.
TEST(SspPresampleTerms, SpareColumnsNoTermTakesAreIdle) {
  struct Case {
    std::string what;
    std::vector<std::vector<std::vector<int32_t>>> lags;
    std::vector<int32_t> firstLagColumns;
    int32_t b;
    std::vector<int32_t> idle;
  };
  const std::vector<Case> cases = {
      {"own lags 1 to 3", {{{1, 2, 3}}}, {0}, 3, {}},
      {"two of order 2", {{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}}, {0, 2}, 4, {}},
      // y1 on lags 1 to 3 of both responses, y2 on its own lag 1: y1's two terms take its own
      // spare columns, y2's two are left.
      {"unused lags of a second response", {{{1, 2, 3}, {1, 2, 3}}, {{}, {1}}}, {0, 3}, 6, {4, 5}},
      // The same with a regression column of y1 after its lag columns.
      {"after a regression column", {{{1, 2, 3}, {1, 2, 3}}, {{}, {1}}}, {0, 4}, 8, {5, 6}},
      // The terms do not fit: the spare columns are the diffuse states before the sample.
      {"too few spare columns",
       {{{1}, {1, 2, 3}, {}}, {{}, {1, 2, 3}, {}}, {{}, {1, 2, 3}, {1}}},
       {0, 1, 4},
       5,
       {}},
  };
  for (const Case& c : cases) {
    const Shape s(c.lags);
    std::vector<char> flags(static_cast<size_t>(c.b), 0);
    const int32_t count = sspIdleSpareColumns(s.shape, c.firstLagColumns.data(), c.b, flags.data());
    std::vector<int32_t> idle;
    for (int32_t j = 0; j < c.b; ++j)
      if (flags[j] != 0) idle.push_back(j);
    EXPECT_EQ(idle, c.idle) << c.what;
    EXPECT_EQ(count, static_cast<int32_t>(c.idle.size())) << c.what;
  }
}

// Without the lags of each pair the terms are unknown: they do not fit, so the diffuse
// states before the sample stay.
TEST(SspPresampleTerms, NoLagListsNoTerms) {
  Shape s({{{1, 2}}});
  s.shape.largestLag = nullptr;
  EXPECT_FALSE(sspPresampleTermsFit(s.shape));
  SspPresampleSlot slot;
  EXPECT_FALSE(sspPresampleSlotOf(s.shape, 0, 1, slot));
}

}  // namespace
