// The peak search on hand-made sequences with ties, runs at the ends and missing keys, and the
// descending sort with and without companions on short, pivot-edge and long random inputs
// (checked against an ordering of the same (key, tag) pairs by std::sort).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "procs/statespace/output/peak_search.h"
#include "runtime/missing.h"

namespace {

using ssm::sspRankLargest;
using ssm::sspSortDescending;
using ssm::sspSortDescendingIndexed;

struct Peaks {
  int32_t count;
  std::vector<double> keys;
  std::vector<int32_t> times, positions;
};

// Time indexes 100, 101, ... so that times and positions can be told apart.
Peaks rank(const std::vector<double>& keys, double critical) {
  const int32_t n = static_cast<int32_t>(keys.size());
  std::vector<int32_t> times(keys.size());
  std::iota(times.begin(), times.end(), 100);
  Peaks p{0, std::vector<double>(keys.size(), -1), std::vector<int32_t>(keys.size(), -1),
          std::vector<int32_t>(keys.size(), -1)};
  p.count = sspRankLargest(times.data(), keys.data(), n, critical, p.times.data(), p.keys.data(),
                           p.positions.data());
  return p;
}

TEST(SspPeakSearchTest, OnePeakPerRunAtItsEarliestLargestKey) {
  struct Case {
    std::vector<double> keys;
    double critical;
    std::vector<double> peakKeys;
    std::vector<int32_t> peakPositions;
  };
  const double dot = kRtMissing;
  const Case cases[] = {
      // Two runs; the second has a tie and keeps its earlier position.
      {{1, 5, 9, 5, 1, 7, 7, 1}, 4, {9, 7}, {2, 5}},
      // A run reaching the last key counts.
      {{1, 6, 8}, 4, {8}, {2}},
      // A key equal to the critical value ends a run and opens none.
      {{5, 4, 5}, 4, {5, 5}, {0, 2}},
      // A missing key splits a run; so does a NaN that is not the missing value.
      {{6, dot, 7}, 4, {7, 6}, {2, 0}},
      {{6, double(NAN), 5}, 4, {6, 5}, {0, 2}},
      // Peaks come out largest first whatever their time order; equal peaks both appear.
      {{5, 1, 9, 1, 7, 1, 9}, 4, {9, 9, 7, 5}, {2, 6, 4, 0}},
      // Nothing above the critical value.
      {{1, 2, 3, 4}, 4, {}, {}},
  };
  for (const Case& c : cases) {
    const Peaks p = rank(c.keys, c.critical);
    ASSERT_EQ(p.count, static_cast<int32_t>(c.peakKeys.size()));
    for (int32_t i = 0; i < p.count; ++i) {
      EXPECT_EQ(p.keys[i], c.peakKeys[i]);
      if (i > 0 && p.keys[i] == p.keys[i - 1]) continue;  // equal peaks: either order
      EXPECT_EQ(p.positions[i], c.peakPositions[i]);
      EXPECT_EQ(p.times[i], 100 + c.peakPositions[i]);
    }
    // The entries past the peaks are zeroed.
    for (size_t i = static_cast<size_t>(p.count); i < c.keys.size(); ++i) {
      EXPECT_EQ(p.keys[i], 0.0);
      EXPECT_EQ(p.times[i], 0);
      EXPECT_EQ(p.positions[i], 0);
    }
  }
  // n = 0 writes nothing; the positions may be left out.
  int32_t time = 0;
  double key = 3;
  EXPECT_EQ(sspRankLargest(&time, &key, 0, 1, &time, &key, nullptr), 0);
  EXPECT_EQ(key, 3);
  const int32_t times[2] = {7, 8};
  const double keys[2] = {2, 3};
  int32_t outTimes[2];
  double outKeys[2];
  ASSERT_EQ(sspRankLargest(times, keys, 2, 1, outTimes, outKeys, nullptr), 1);
  EXPECT_EQ(outKeys[0], 3);
  EXPECT_EQ(outTimes[0], 8);
}

// Sorts keys with the given companions and checks the order and that every companion entry
// still belongs to its key (tags are the original positions).
void expectSorted(std::vector<double> keys, bool withCompanions) {
  const int32_t n = static_cast<int32_t>(keys.size());
  std::vector<int32_t> tags(keys.size()), tags2, tags3;
  std::iota(tags.begin(), tags.end(), 0);
  std::vector<double> shadow;
  const std::vector<double> original = keys;
  if (withCompanions) {
    tags2 = tags;
    tags3 = tags;
    shadow = keys;
  }
  sspSortDescending(tags.data(), keys.data(), withCompanions ? shadow.data() : nullptr,
                    withCompanions ? tags2.data() : nullptr,
                    withCompanions ? tags3.data() : nullptr, n);
  std::vector<double> expected = original;
  std::sort(expected.begin(), expected.end(), std::greater<>());
  EXPECT_EQ(keys, expected) << "n = " << n;
  std::vector<int32_t> seen = tags;
  std::sort(seen.begin(), seen.end());
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(seen[i], i) << "not a permutation, n = " << n;
    EXPECT_EQ(original[tags[i]], keys[i]);
    if (withCompanions) {
      EXPECT_EQ(tags2[i], tags[i]);
      EXPECT_EQ(tags3[i], tags[i]);
      EXPECT_EQ(shadow[i], keys[i]);
    }
  }
}

TEST(SspSortDescendingTest, RandomAndEdgeSizesWithAndWithoutCompanions) {
  std::mt19937 engine(20261219);
  for (int32_t n : {0, 1, 2, 7, 8, 9, 40, 41, 100, 5000}) {
    std::uniform_real_distribution<double> any(-10, 10);
    std::uniform_int_distribution<int> few(0, 4);  // many ties
    for (bool companions : {false, true}) {
      std::vector<double> keys(static_cast<size_t>(n)), tied(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        keys[i] = any(engine);
        tied[i] = few(engine);
      }
      expectSorted(keys, companions);
      expectSorted(tied, companions);
      // Ascending input, the worst case of the insertion passes.
      std::sort(keys.begin(), keys.end());
      expectSorted(keys, companions);
      // An organ pipe (up, then down) and a sawtooth.
      std::vector<double> pipe(static_cast<size_t>(n)), saw(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        pipe[i] = std::min(i, n - i);
        saw[i] = i % 13;
      }
      expectSorted(pipe, companions);
      expectSorted(saw, companions);
    }
  }
}

TEST(SspSortDescendingTest, OrderedAndEqualInputsStayAsTheyAre) {
  for (int32_t n : {1, 7, 8, 41, 1000}) {
    std::vector<double> keys(static_cast<size_t>(n)), equal(static_cast<size_t>(n), 2.5);
    std::vector<int32_t> index(static_cast<size_t>(n)), equalIndex(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) keys[i] = n - i;
    std::iota(index.begin(), index.end(), 0);
    std::iota(equalIndex.begin(), equalIndex.end(), 0);
    sspSortDescendingIndexed(index.data(), keys.data(), n);
    sspSortDescendingIndexed(equalIndex.data(), equal.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(index[i], i);
      EXPECT_EQ(equalIndex[i], i);
    }
  }
  // Short ranges are sorted by insertion alone, so equal keys keep their order there.
  std::vector<double> keys = {1, 3, 3, 2};
  std::vector<int32_t> index = {0, 1, 2, 3};
  sspSortDescendingIndexed(index.data(), keys.data(), 4);
  EXPECT_EQ(index, (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST(SspSortDescendingTest, NotANumberKeysEndTheSortWithoutLosingEntries) {
  // NaN compares neither greater nor less, so it sorts as a tie of every key; the sort must
  // still end and keep every entry with its companion.
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> any(0, 1);
  for (int32_t n : {5, 50, 500}) {
    std::vector<double> keys(static_cast<size_t>(n));
    std::vector<int32_t> index(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) keys[i] = i % 3 == 0 ? double(NAN) : any(engine);
    std::iota(index.begin(), index.end(), 0);
    const std::vector<double> original = keys;
    sspSortDescendingIndexed(index.data(), keys.data(), n);
    std::vector<int32_t> seen = index;
    std::sort(seen.begin(), seen.end());
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(seen[i], i);
      if (std::isnan(keys[i]))
        EXPECT_TRUE(std::isnan(original[index[i]]));
      else
        EXPECT_EQ(original[index[i]], keys[i]);
    }
  }
}

}  // namespace
