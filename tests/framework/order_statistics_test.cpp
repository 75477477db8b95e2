// Tests of the order-statistic selection. The reference is a std::sort of a copy: the value of
// rank r is sorted[max(ceil(r), 0)] and its following value sorted[min(ceil(r) + 1, n - 1)].
// Arrays are drawn with many ties (a few distinct values) so that the equal blocks of the
// partition and the gathered blocks of extreme values are exercised.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/series_statistics.h"

namespace {

using Values = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// `distinct` = 0 draws continuous values; otherwise one of `distinct` values -k/2 .. with a
// half step, so negative values and ties both occur.
Values drawValues(std::mt19937_64& rng, int32_t n, int distinct) {
  Values v(static_cast<size_t>(n));
  std::uniform_real_distribution<double> continuous(-1000.0, 1000.0);
  for (double& x : v) {
    if (distinct == 0) {
      x = continuous(rng);
    } else {
      x = 0.5 * static_cast<double>(static_cast<int>(rng() % static_cast<uint64_t>(distinct)) -
                                    distinct / 2);
    }
  }
  return v;
}

struct Expected {
  double value;
  double next;
};

Expected fromSorted(const Values& sorted, double rank) {
  const auto last = static_cast<int64_t>(sorted.size()) - 1;
  const auto k = static_cast<int64_t>(std::ceil(rank));
  return {sorted[static_cast<size_t>(std::max<int64_t>(k, 0))],
          sorted[static_cast<size_t>(std::min<int64_t>(k + 1, last))]};
}

Values sortedCopy(Values v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Runs one selection on a copy of `values` and checks every answer and that the array was
// only permuted. outNext is left out when `withNext` is false.
void checkSelection(const Values& values, const Values& sorted, const Values& ranks, bool withNext,
                    const std::string& what) {
  Values work = values;
  const auto m = static_cast<int32_t>(ranks.size());
  Values out(ranks.size(), -777.0);
  Values next(ranks.size(), -777.0);
  ASSERT_EQ(moSelectOrderStatistic(static_cast<int32_t>(work.size()), work.data(), m, ranks.data(),
                                   out.data(), withNext ? next.data() : nullptr),
            0)
      << what;
  for (int32_t i = 0; i < m; ++i) {
    const Expected e = fromSorted(sorted, ranks[static_cast<size_t>(i)]);
    ASSERT_EQ(out[static_cast<size_t>(i)], e.value) << what << " rank " << ranks[i];
    if (withNext) {
      ASSERT_EQ(next[static_cast<size_t>(i)], e.next) << what << " rank " << ranks[i];
    }
  }
  if (!withNext) {
    ASSERT_EQ(next[0], -777.0) << what;  // outNext absent: nothing written there
  }
  ASSERT_EQ(sortedCopy(work), sorted) << what << ": not a permutation";
}

const int kDistinctKinds[] = {1, 2, 3, 7, 0};

// Every whole rank -1..n-1 and every fractional rank between them, one per call, for every size
// 1..200 and several mixes of ties.
TEST(MoSelectOrderStatistic, EverySingleRankMatchesSortedCopy) {
  std::mt19937_64 rng(20240611);
  for (int32_t n = 1; n <= 200; ++n) {
    for (const int distinct : kDistinctKinds) {
      const Values values = drawValues(rng, n, distinct);
      const Values sorted = sortedCopy(values);
      const std::string what = "n " + std::to_string(n) + " distinct " + std::to_string(distinct);
      for (int32_t r = -1; r < n; ++r) {
        checkSelection(values, sorted, {static_cast<double>(r)}, true, what);
        if (r >= 0) checkSelection(values, sorted, {r - 0.5}, true, what + " fractional");
      }
      checkSelection(values, sorted, {(n - 1) / 2.0}, false, what + " without outNext");
    }
  }
}

// Non-decreasing lists of many ranks in one call (repeats, fractions, -1 and n - 1 among them),
// including lists far longer than the 31 pending tasks the selection keeps.
TEST(MoSelectOrderStatistic, RankListsMatchSortedCopy) {
  std::mt19937_64 rng(77);
  std::vector<int32_t> sizes;
  for (int32_t n = 1; n <= 200; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {1000, 4099, 100000});
  for (const int32_t n : sizes) {
    for (const int distinct : kDistinctKinds) {
      const Values values = drawValues(rng, n, distinct);
      const Values sorted = sortedCopy(values);
      const std::string what = "n " + std::to_string(n) + " distinct " + std::to_string(distinct);
      for (int trial = 0; trial < 3; ++trial) {
        // Ranks on a grid of quarters over [-1, n - 1], sorted; repeats happen by chance.
        const auto m = static_cast<size_t>(1 + rng() % 120);
        Values ranks(m);
        for (double& r : ranks) r = -1.0 + 0.25 * static_cast<double>(rng() % (4 * n + 1));
        std::sort(ranks.begin(), ranks.end());
        checkSelection(values, sorted, ranks, true, what);
      }
      if (n <= 1000) {  // every whole rank at once
        Values all;
        for (int32_t r = -1; r < n; ++r) all.push_back(r);
        checkSelection(values, sorted, all, true, what + " all ranks");
      }
    }
  }
}

// Large arrays in the orders that trouble pivot choices, asked for their middle ranks.
TEST(MoSelectOrderStatistic, LargeArraysInAwkwardOrders) {
  std::mt19937_64 rng(5);
  for (const int32_t n : {4096, 100001}) {
    const auto size = static_cast<size_t>(n);
    std::vector<std::pair<std::string, Values>> cases;
    Values ascending(size), descending(size), organPipe(size), sawtooth(size);
    for (size_t i = 0; i < size; ++i) {
      ascending[i] = static_cast<double>(i);
      descending[i] = static_cast<double>(size - i);
      organPipe[i] = static_cast<double>(std::min(i, size - i));
      sawtooth[i] = static_cast<double>(i % 17);
    }
    cases = {{"ascending", ascending},
             {"descending", descending},
             {"organ pipe", organPipe},
             {"sawtooth", sawtooth},
             {"all equal", Values(size, 2.5)},
             {"two values", drawValues(rng, n, 2)},
             {"continuous", drawValues(rng, n, 0)}};
    for (const auto& [name, values] : cases) {
      const Values sorted = sortedCopy(values);
      const double middle = (n - 1) / 2;
      checkSelection(values, sorted, {middle}, true, name);
      checkSelection(values, sorted, {n / 10 + 0.5, middle - 1, middle, n - 2.0}, true,
                     name + " several");
    }
  }
}

// More than 32 values equal to the minimum and to the maximum, in arrangements that put the
// maximum where the minimum block is gathered and the other way round. By construction the
// ascending order is 40 x -3, then 0..19, then 45 x 30 (n = 105).
TEST(MoSelectOrderStatistic, BlocksOfManyExtremeValues) {
  Values ascending;
  ascending.insert(ascending.end(), 40, -3.0);
  for (int i = 0; i < 20; ++i) ascending.push_back(i);
  ascending.insert(ascending.end(), 45, 30.0);
  ASSERT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
  Values descending(ascending.rbegin(), ascending.rend());
  Values shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
  Values interleaved;  // max, min, middle, ... then the surplus of each
  for (size_t i = 0; i < 45; ++i) {
    interleaved.push_back(30.0);
    if (i < 40) interleaved.push_back(-3.0);
    if (i < 20) interleaved.push_back(static_cast<double>(i));
  }
  ASSERT_EQ(interleaved.size(), ascending.size());

  // Rank lists around the block borders 39|40 and 59|60, with and without the extremes.
  const Values rankLists[] = {
      {-1, 0, 38, 39, 40, 41, 58, 59, 60, 103, 104},
      {0, 39, 59, 60},
      {39, 40, 59, 104},
      {38.5, 59.5},
      {40, 50, 59},
  };
  for (const auto& [name, values] :
       std::vector<std::pair<std::string, Values>>{{"ascending", ascending},
                                                   {"descending", descending},
                                                   {"shuffled", shuffled},
                                                   {"interleaved", interleaved}}) {
    for (const Values& ranks : rankLists) {
      checkSelection(values, ascending, ranks, true, name);
    }
  }
}

// Hand-checked answers on a small array: sorted 1 2 3 4 5. Rank -1 stands before the smallest
// value, so its following value is the minimum again; a fractional rank selects the next whole
// rank (-0.5 selects rank 0, followed by rank 1); the last rank is followed by itself.
TEST(MoSelectOrderStatistic, SmallArrayByHand) {
  struct Case {
    double rank;
    double value;
    double next;
  };
  const Case cases[] = {{-1, 1, 1}, {-0.5, 1, 2}, {0, 1, 2},   {1.25, 3, 4},
                        {2, 3, 4},  {3, 4, 5},    {3.5, 5, 5}, {4, 5, 5}};
  for (const Case& c : cases) {
    Values values = {5, 1, 4, 2, 3};
    double out = 0;
    double next = 0;
    ASSERT_EQ(moSelectOrderStatistic(5, values.data(), 1, &c.rank, &out, &next), 0);
    EXPECT_EQ(out, c.value) << "rank " << c.rank;
    EXPECT_EQ(next, c.next) << "rank " << c.rank;
  }
}

// Every refused call returns -1 and writes nothing: neither output nor the array changes.
TEST(MoSelectOrderStatistic, BadCallsLeaveEverythingUntouched) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int32_t n;
    Values ranks;
  };
  const Case cases[] = {
      {"decreasing ranks", 5, {1, 3, 2}},
      {"first rank below -1", 5, {-1.5, 2}},
      {"last rank above n - 1", 5, {1, 4.25}},
      {"NaN first rank", 5, {kNaN}},
      {"NaN inner rank", 5, {0, kNaN, 3}},
      {"infinite rank", 5, {kInf}},
      {"negative infinite rank", 5, {-kInf, 1}},
      {"no values", 0, {0}},
      {"negative count", -3, {0}},
      {"no ranks", 5, {}},
  };
  for (const Case& c : cases) {
    Values values = {4, 2, 9, 1, 7};
    Values out(3, -5.0);
    Values next(3, -6.0);
    EXPECT_EQ(moSelectOrderStatistic(c.n, values.data(), static_cast<int32_t>(c.ranks.size()),
                                     c.ranks.data(), out.data(), next.data()),
              -1)
        << c.what;
    EXPECT_EQ(values, (Values{4, 2, 9, 1, 7})) << c.what;
    EXPECT_EQ(out, Values(3, -5.0)) << c.what;
    EXPECT_EQ(next, Values(3, -6.0)) << c.what;
  }
  Values values = {4, 2, 9};
  const double rank = 1;
  double out = -5.0;
  EXPECT_EQ(moSelectOrderStatistic(3, nullptr, 1, &rank, &out, nullptr), -1);
  EXPECT_EQ(moSelectOrderStatistic(3, values.data(), 1, nullptr, &out, nullptr), -1);
  EXPECT_EQ(moSelectOrderStatistic(3, values.data(), 1, &rank, nullptr, nullptr), -1);
  EXPECT_EQ(out, -5.0);
}

// NaN values have no place in an ascending order, so their answers are not defined; the
// selection must still stay inside the array and finish, giving values that are in it.
TEST(MoSelectOrderStatistic, NaNValuesStayInBounds) {
  std::mt19937_64 rng(11);
  for (const int32_t n : {3, 12, 41, 200, 5000}) {
    for (int trial = 0; trial < 20; ++trial) {
      Values values = drawValues(rng, n, trial % 2 == 0 ? 3 : 0);
      for (double& x : values) {
        if (rng() % 4 == 0) x = kNaN;
      }
      Values ranks;
      for (int j = 0; j < 5; ++j) ranks.push_back(static_cast<double>(rng() % n));
      std::sort(ranks.begin(), ranks.end());
      Values work = values;
      Values out(ranks.size()), next(ranks.size());
      ASSERT_EQ(moSelectOrderStatistic(n, work.data(), static_cast<int32_t>(ranks.size()),
                                       ranks.data(), out.data(), next.data()),
                0);
      auto inArray = [&](double x) {
        return std::isnan(x) || std::find(values.begin(), values.end(), x) != values.end();
      };
      for (size_t i = 0; i < ranks.size(); ++i) {
        EXPECT_TRUE(inArray(out[i]) && inArray(next[i])) << "n " << n;
      }
    }
  }
}

}  // namespace
