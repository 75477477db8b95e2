// Per-observation bases of multi-member, collection, polynomial and lag effects, worked out by
// hand in each case, and the signed tuple comparator.
#include "procs/limdep/design/constructed_basis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "procs/limdep/design/polynomial_effect.h"

namespace limdep {
namespace {

std::vector<double> columnsOf(const std::vector<ConstructedEffect>& records, int32_t index) {
  const auto span = effConstructedColumns(records, index);
  return {span.begin(), span.end()};
}

// Reference coding with the last level as reference: level L < k - 1 sets column L.
class LastLevelReference : public ClassLevelCoder {
 public:
  void codeClassLevel(int32_t, double* destination, int32_t level, int32_t columns,
                      double value) const override {
    std::fill(destination, destination + columns, 0.0);
    if (level < columns) destination[level] = value;
  }
};

TEST(ConstructedBasis, MultiMemberUnionWeightsAndNormalization) {
  // Members A with levels {x, y} and B with levels {y, z}: union x, y, z; B maps y to 1, z to 2.
  std::vector<ConstructedEffect> records(1);
  ConstructedEffect& mm = records[0];
  mm.kind = ConstructedKind::kMultiMember;
  mm.classList = {0, 1};
  effUnionMemberLevels(mm, {{"x", "y"}, {"y", "z"}});
  EXPECT_EQ(mm.labels, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(mm.levelMaps[1], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(mm.columnCount, 3);

  struct Case {
    std::vector<int32_t> levels;
    std::vector<double> weights;  // empty: unweighted
    bool normalize;
    std::vector<double> basis;
    double sum;
  };
  const std::vector<Case> cases = {
      {{1, 0}, {}, false, {0, 2, 0}, 2},  // both members at y
      {{1, 0}, {}, true, {0, 1, 0}, 2},   // normalized
      {{0, 1}, {0.25, 0.75}, false, {0.25, 0, 0.75}, 1},
      {{0, 1}, {2, 6}, true, {0.25, 0, 0.75}, 8},
      {{-1, -1}, {}, true, {0, 0, 0}, 0},                     // both missing: zeros, sum 0
      {{0, 1}, {1e-13, -0.5e-13}, true, {0, 0, 0}, 0.5e-13},  // sum too small: zeros
  };
  for (const Case& c : cases) {
    mm.memberFlag2 = c.normalize;
    mm.continuousList.clear();
    if (!c.weights.empty()) mm.continuousList = {0, 1};
    ConstructedRowInputs inputs;
    inputs.levelIndex = c.levels;
    inputs.continuousValues = c.weights;
    effComputeConstructedBasis(inputs, records, 0);
    const auto basis = columnsOf(records, 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(basis[i], c.basis[i], 1e-15);
    EXPECT_NEAR(mm.weightSum, c.sum, 1e-20);
  }
}

TEST(ConstructedBasis, CollectionUnderBothCodings) {
  // x, then a 3-level CLASS variable: 4 columns as indicators, 3 under reference coding.
  std::vector<ConstructedEffect> records(1);
  records[0].kind = ConstructedKind::kCollection;
  records[0].continuousList = {0};
  records[0].classList = {0};
  const std::vector<int32_t> counts = {3};
  const LastLevelReference coder;
  struct Case {
    bool fullRank;
    int32_t level;
    std::vector<double> basis;
  };
  const std::vector<Case> cases = {
      {false, 1, {2.5, 0, 1, 0}}, {false, -1, {2.5, 0, 0, 0}}, {true, 0, {2.5, 1, 0}},
      {true, 2, {2.5, 0, 0}},     {true, -1, {2.5, 0, 0}},
  };
  for (const Case& c : cases) {
    effSizeConstructedRecord(records, 0, counts, c.fullRank);
    const double x = 2.5;
    ConstructedRowInputs inputs;
    inputs.levelIndex = std::span<const int32_t>(&c.level, 1);
    inputs.continuousValues = std::span<const double>(&x, 1);
    inputs.classLevelCounts = counts;
    inputs.fullRankCoding = c.fullRank;
    inputs.coder = &coder;
    effComputeConstructedBasis(inputs, records, 0);
    EXPECT_EQ(columnsOf(records, 0), c.basis) << c.fullRank << " level " << c.level;
  }
}

TEST(ConstructedBasis, PolynomialMissingFactorsAndSharedGroup) {
  // Terms x, z, x^2, x z, z^2 as one record per term sharing the first record's basis; with z
  // missing, z, x z and z^2 are missing and x, x^2 are not.
  EffectStatementOptions options;
  options.polynomialDegree = 2;
  auto spec = std::make_shared<PolynomialSpec>();
  int32_t status = 0;
  const std::vector<int32_t> continuous = {0, 1};
  ASSERT_EQ(effSetUpPolynomial(options, continuous, *spec, nullptr, status), 0);
  std::vector<ConstructedEffect> records(5);
  for (int32_t t = 0; t < 5; ++t) {
    records[t].kind = ConstructedKind::kPolynomial;
    records[t].polynomial = spec;
    records[t].split = true;
    records[t].continuation = t > 0;
    records[t].columnOffset = t;
    records[t].groupFirst = 0;
    effSizeConstructedRecord(records, t, {}, false);
  }
  const double values[] = {3.0, kRtMissing};
  ConstructedRowInputs inputs;
  inputs.continuousValues = values;
  std::vector<double> row;
  for (int32_t t = 0; t < 5; ++t) {
    effComputeConstructedBasis(inputs, records, t);
    row.push_back(columnsOf(records, t).at(0));
  }
  EXPECT_EQ(row[0], 3.0);
  EXPECT_EQ(row[2], 9.0);
  for (int t : {1, 3, 4}) EXPECT_TRUE(rtIsMissing(row[t])) << t;
  EXPECT_TRUE(records[0].rowMark);
}

// Groups looked up by their tuple of grouping levels.
class MapGroups : public LagGroupLookup {
 public:
  std::map<std::vector<int32_t>, int32_t> groups;
  int32_t findGroup(std::span<const int32_t> key) const override {
    const auto found = groups.find({key.begin(), key.end()});
    return found == groups.end() ? -1 : found->second;
  }
};

TEST(ConstructedBasis, LagOneCodesThePreviousPeriodsLevel) {
  // CLASS table: 0 the effect variable (3 levels), 1 the period (4 levels), 2 the group.
  // Group 0 had levels 2, 0, -, 1 in periods 0..3; group 1 had level 1 in period 0 only.
  std::vector<ConstructedEffect> records(1);
  records[0].kind = ConstructedKind::kLag;
  auto lag = std::make_shared<LagSpec>();
  lag->lagCount = 1;
  lag->effectClass = 0;
  lag->periodClass = 1;
  lag->groupClass = {2};
  lag->periodCount = 4;
  LagTable table;
  table.groupCount = 2;
  table.periods = {3, 1, 0, 2, 2, 0, 0, 0};
  lag->tables[0] = table;
  records[0].lag = lag;
  records[0].classList = {0};
  const std::vector<int32_t> counts = {3, 4, 2};
  const double m = kRtMissing;
  struct Case {
    int32_t group, period;
    bool fullRank;
    std::vector<double> basis;
  };
  const std::vector<Case> cases = {
      {0, 0, false, {0, 0, 0}},  // first period: nothing earlier, zero basis
      {0, 1, false, {0, 0, 1}},  // period 0 had level 2
      {0, 2, false, {1, 0, 0}}, {0, 3, false, {m, m, m}},  // period 2 had no value: missing columns
      {1, 1, false, {0, 1, 0}}, {1, 2, true, {m, m}},
      {0, 1, true, {0, 0}},  // level 2 is the reference
      {0, 2, true, {1, 0}},
  };
  const LastLevelReference coder;
  for (const Case& c : cases) {
    effSizeConstructedRecord(records, 0, counts, c.fullRank);
    const std::vector<int32_t> levels = {0, c.period, c.group};
    ConstructedRowInputs inputs;
    inputs.levelIndex = levels;
    inputs.classLevelCounts = counts;
    inputs.fullRankCoding = c.fullRank;
    inputs.coder = &coder;
    effComputeConstructedBasis(inputs, records, 0);
    const auto basis = columnsOf(records, 0);
    ASSERT_EQ(basis.size(), c.basis.size());
    for (size_t i = 0; i < basis.size(); ++i) {
      if (rtIsMissing(c.basis[i])) {
        EXPECT_TRUE(rtIsMissing(basis[i])) << c.group << "," << c.period;
      } else {
        EXPECT_EQ(basis[i], c.basis[i]) << c.group << "," << c.period;
      }
    }
  }

  // A group tree over two grouping variables and a value set by the observation evaluation.
  MapGroups groups;
  groups.groups = {{{1, 0}, 1}};
  lag->groupClass = {2, 3};
  lag->tables[0]->groups = &groups;
  const std::vector<int32_t> treeCounts = {3, 4, 2, 2};
  effSizeConstructedRecord(records, 0, treeCounts, false);
  const std::vector<int32_t> levels = {0, 1, 1, 0};
  ConstructedRowInputs inputs;
  inputs.levelIndex = levels;
  inputs.classLevelCounts = treeCounts;
  effComputeConstructedBasis(inputs, records, 0);
  EXPECT_EQ(columnsOf(records, 0), (std::vector<double>{0, 1, 0}));
  lag->currentLagged = 0;
  effComputeConstructedBasis(inputs, records, 0);
  EXPECT_EQ(columnsOf(records, 0), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(lag->currentLagged, -1);  // used for one row only
}

TEST(ConstructedBasis, TheLagFlagOnlyKeepsTheBasisFromLookingALevelUpAgain) {
  // Group 0 had level 2 in period 0 and none in period 1; the observation is in period 1 or 2.
  // The lagged level itself does not depend on the flag (the observation evaluation finds it
  // with or without); with the flag the basis uses only what the evaluation found and gives
  // missing columns when it found nothing, without it the basis looks the level up itself.
  std::vector<ConstructedEffect> records(1);
  records[0].kind = ConstructedKind::kLag;
  auto lag = std::make_shared<LagSpec>();
  lag->effectClass = 0;
  lag->periodClass = 1;
  lag->groupClass = {2};
  lag->periodCount = 3;
  LagTable table;
  table.groupCount = 1;
  table.periods = {3, 0, 0};
  lag->tables[0] = table;
  records[0].lag = lag;
  records[0].classList = {0};
  const std::vector<int32_t> counts = {3, 3, 1};
  effSizeConstructedRecord(records, 0, counts, false);
  const double m = kRtMissing;
  struct Case {
    bool flag;
    int32_t period, found;  // found: the evaluation's lagged level (-1: none)
    int32_t lagged;
    std::vector<double> basis;
  };
  const std::vector<Case> cases = {
      {false, 1, -1, 2, {0, 0, 1}},  {true, 1, -1, 2, {m, m, m}},  {true, 1, 2, 2, {0, 0, 1}},
      {true, 1, 0, 2, {1, 0, 0}},  // the evaluation's level stands as it is
      {false, 2, -1, -1, {m, m, m}}, {true, 2, -1, -1, {m, m, m}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " period " + std::to_string(c.period));
    lag->lagFlag = c.flag;
    const std::vector<int32_t> levels = {0, c.period, 0};
    ConstructedRowInputs inputs;
    inputs.levelIndex = levels;
    inputs.classLevelCounts = counts;
    EXPECT_EQ(effLaggedLevel(inputs, *lag), c.lagged);
    lag->currentLagged = c.found;
    effComputeConstructedBasis(inputs, records, 0);
    const auto basis = columnsOf(records, 0);
    ASSERT_EQ(basis.size(), c.basis.size());
    for (size_t i = 0; i < basis.size(); ++i) {
      if (rtIsMissing(c.basis[i])) {
        EXPECT_TRUE(rtIsMissing(basis[i])) << i;
      } else {
        EXPECT_EQ(basis[i], c.basis[i]) << i;
      }
    }
  }
}

TEST(ConstructedBasis, CompareIntKeysIsSignedAndElementwise) {
  struct Node {
    int64_t header;
    int32_t key[3];
  };
  struct Case {
    Node a, b;
    int32_t bytes;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {{0, {1, 2, 3}}, {0, {1, 2, 3}}, 12, 0},
      {{0, {1, -2, 9}}, {0, {1, 2, 0}}, 12, -1},  // signed: -2 < 2
      {{0, {5, 0, 0}}, {0, {4, 9, 9}}, 12, 1},
      {{0, {1, 2, 7}}, {0, {1, 2, 3}}, 8, 0},  // only the first two elements
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effCompareIntKeys(&c.a, &c.b, c.bytes, offsetof(Node, key)), c.expected);
  }
}

}  // namespace
}  // namespace limdep
