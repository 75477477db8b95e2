// Loading a BY group: the values of the bound variables row by row, the ID checks with their
// messages, and the time pattern of regular, irregular and repeated ID values. Day numbers count
// from 1 January 1960 (Python: (date.fromisoformat(s) - date(1960, 1, 1)).days).
#include <gtest/gtest.h>

#include <vector>

#include "procs/common/proc_interval.h"
#include "procs/statespace/model/by_group_data.h"
#include "ssm_data_fixture.h"

namespace {

using ssm_test::DataGroup;
using ssm_test::kMissing;

// Day numbers of the first days of January to May 1960 and of some January and February days.
constexpr double kJan1 = 0, kFeb1 = 31, kMar1 = 60, kMay1 = 121;
constexpr double kJan5 = 4, kJan20 = 19, kJan25 = 24, kJan31 = 30, kFeb3 = 33, kFeb29 = 59;

// A group with the response y, a regressor x and, when ids are given, the ID variable date with
// INTERVAL=MONTH (or no interval when `monthly` is false).
void prepare(DataGroup& g, const std::vector<double>& ids, bool monthly = true, char align = ' ') {
  const size_t n = ids.empty() ? 3 : ids.size();
  std::vector<double> y(n), x(n);
  for (size_t t = 0; t < n; ++t) {
    y[t] = 10.0 + t;
    x[t] = 100.0 + t;
  }
  g.bind("y", y);
  g.bind("x", x);
  g.context.decls.modelCount = 1;
  if (ids.empty()) {
    g.context.decls.idInterval.valid = 1;
    return;
  }
  g.context.decls.idSymbol = g.bind("date", ids);
  g.context.decls.idCount = 1;
  g.context.decls.idAlign = align;
  if (monthly) {
    ASSERT_EQ(procs::ucpParseInterval("MONTH", -1, &g.context.decls.idInterval.descriptor), 0);
    g.context.decls.idInterval.valid = 1;
  }
}

TEST(SspDataLoadTest, WithoutIdEveryObservationIsATimePointOneUnitApart) {
  DataGroup g;
  prepare(g, {});
  g.context.decls.modelCount = 2;
  ssm::SspTimePattern p{};
  ASSERT_EQ(ssm::sspLoadInputData(g.context, {0, 3}, p), 0);
  EXPECT_EQ(g.context.data.nObs, 3);
  EXPECT_EQ(g.context.data.loadedNumCount, 2);
  const double expected[] = {10, 100, 11, 101, 12, 102};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.context.data.loadedValues[k], expected[k]) << k;
  EXPECT_EQ(g.context.data.idValues, nullptr);
  EXPECT_EQ(p.timePoints, 3);
  EXPECT_EQ(p.perPoint, 2);
  EXPECT_EQ(p.maxPerPoint, 2);
  EXPECT_EQ(p.totalValues, 6);
  EXPECT_EQ(p.minSpacing, 1.0);
  EXPECT_EQ(p.maxSpacing, 1.0);
  EXPECT_EQ(p.spacings, nullptr);
  EXPECT_EQ(p.pointCounts, nullptr);
  EXPECT_EQ(p.irregular, 0);
}

TEST(SspDataLoadTest, RowsOfTheGroupOnlyAreRead) {
  DataGroup g;
  prepare(g, {kJan1, kJan1, kFeb1, kMar1, kMay1});
  ssm::SspTimePattern p{};
  ASSERT_EQ(ssm::sspLoadInputData(g.context, {2, 2}, p), 0);
  ASSERT_EQ(g.context.data.nObs, 2);
  EXPECT_EQ(g.context.data.loadedValues[0], 12);
  EXPECT_EQ(g.context.data.loadedValues[1], 102);
  EXPECT_EQ(g.context.data.loadedValues[2], 13);
  EXPECT_EQ(g.context.data.idValues[0], kFeb1);
  EXPECT_EQ(g.context.data.idValues[1], kMar1);
  EXPECT_EQ(g.context.data.idDeltas[1], 1.0);
}

struct PatternCase {
  const char* what;
  std::vector<double> ids;
  bool monthly;
  int32_t models;
  std::vector<double> deltas;
  int32_t timePoints, maxPerPoint, perPoint, totalValues;
  std::vector<int32_t> pointCounts;  // empty: constant
  std::vector<double> spacings;      // empty: null
  double minSpacing, maxSpacing;
  int32_t irregular, mode;
  std::vector<int32_t> starts;
};

TEST(SspDataLoadTest, TimePatternOfRegularIrregularAndRepeatedIds) {
  const PatternCase cases[] = {
      {"monthly",
       {kJan1, kFeb1, kMar1},
       true,
       1,
       {0, 1, 1},
       3,
       1,
       1,
       3,
       {},
       {},
       1,
       1,
       0,
       0,
       {0, 1, 2}},
      {"a gap of two months",
       {kJan1, kFeb1, kMay1},
       true,
       1,
       {0, 1, 3},
       3,
       1,
       1,
       3,
       {},
       {0, 1, 3},
       1,
       3,
       1,
       2,
       {0, 1, 2}},
      // Two observations at each time point; two MODELs double the values.
      {"repeated months",
       {kJan1, kJan1, kFeb1, kFeb1},
       true,
       2,
       {0, 0, 1, 0},
       2,
       4,
       4,
       8,
       {},
       {},
       1,
       1,
       0,
       1,
       {0, 2}},
      // One observation per month and two MODELs: two values at every time point.
      {"monthly, two MODELs",
       {kJan1, kFeb1, kMar1},
       true,
       2,
       {0, 1, 1},
       3,
       2,
       2,
       6,
       {},
       {},
       1,
       1,
       0,
       0,
       {0, 1, 2}},
      {"uneven repeats",
       {kJan1, kJan1, kFeb1},
       true,
       2,
       {0, 0, 1},
       2,
       4,
       0,
       6,
       {4, 2},
       {},
       1,
       1,
       0,
       1,
       {0, 2}},
      // Without INTERVAL= the spacings are plain differences and the pattern is irregular.
      {"no interval",
       {kJan1, kFeb1, kMar1},
       false,
       1,
       {0, 31, 29},
       3,
       1,
       1,
       3,
       {},
       {0, 31, 29},
       29,
       31,
       1,
       2,
       {0, 1, 2}},
      {"one observation", {kFeb1}, true, 1, {0}, 1, 1, 1, 1, {}, {}, 0, 0, 0, 0, {0}},
  };
  for (const PatternCase& c : cases) {
    DataGroup g;
    prepare(g, c.ids, c.monthly);
    g.context.decls.modelCount = c.models;
    ssm::SspTimePattern p{};
    ASSERT_EQ(ssm::sspLoadInputData(g.context, {0, static_cast<int64_t>(c.ids.size())}, p), 0)
        << c.what;
    for (size_t i = 0; i < c.deltas.size(); ++i)
      EXPECT_EQ(g.context.data.idDeltas[i], c.deltas[i]) << c.what << " " << i;
    EXPECT_EQ(p.timePoints, c.timePoints) << c.what;
    EXPECT_EQ(p.maxPerPoint, c.maxPerPoint) << c.what;
    EXPECT_EQ(p.perPoint, c.perPoint) << c.what;
    EXPECT_EQ(p.totalValues, c.totalValues) << c.what;
    EXPECT_EQ(p.varyingCounts, c.pointCounts.empty() ? 0 : 1) << c.what;
    ASSERT_EQ(p.pointCounts == nullptr, c.pointCounts.empty()) << c.what;
    for (size_t t = 0; t < c.pointCounts.size(); ++t)
      EXPECT_EQ(p.pointCounts[t], c.pointCounts[t]) << c.what;
    ASSERT_EQ(p.spacings == nullptr, c.spacings.empty()) << c.what;
    for (size_t t = 0; t < c.spacings.size(); ++t)
      EXPECT_EQ(p.spacings[t], c.spacings[t]) << c.what;
    EXPECT_EQ(p.minSpacing, c.minSpacing) << c.what;
    EXPECT_EQ(p.maxSpacing, c.maxSpacing) << c.what;
    EXPECT_EQ(g.context.decls.idMinSpacing, c.minSpacing) << c.what;
    EXPECT_EQ(g.context.decls.idMaxSpacing, c.maxSpacing) << c.what;
    EXPECT_EQ(p.irregular, c.irregular) << c.what;
    EXPECT_EQ(g.context.decls.idContinuous, c.mode) << c.what;
    for (size_t t = 0; t < c.starts.size(); ++t)
      EXPECT_EQ(g.context.data.timeStartObs[t], c.starts[t]) << c.what;
  }
}

struct IdErrorCase {
  const char* what;
  std::vector<double> ids;
  int32_t status, message;
  std::vector<std::string> arguments;  // observations counted from 1
};

TEST(SspDataLoadTest, MissingDescendingAndUncountableIdsEndTheGroup) {
  const IdErrorCase cases[] = {
      {"first missing", {kMissing, kFeb1, kMar1}, -102, 101, {"1"}},
      {"second missing", {kJan1, kMissing, kMar1}, -1, 101, {"2"}},
      {"third missing", {kJan1, kFeb1, kMissing}, -1, 101, {"3"}},
      {"descending", {kJan1, kMar1, kFeb1}, -103, 102, {"2", "3"}},
      // A value far outside the calendar has no interval count.
      {"no count", {kJan1, 1e300}, -1, 104, {"2"}},
  };
  for (const IdErrorCase& c : cases) {
    DataGroup g;
    prepare(g, c.ids);
    ssm::SspTimePattern p{};
    EXPECT_EQ(ssm::sspLoadInputData(g.context, {0, static_cast<int64_t>(c.ids.size())}, p),
              c.status)
        << c.what;
    EXPECT_EQ(g.context.status, c.status) << c.what;
    EXPECT_TRUE(g.host.said(c.message, c.arguments)) << c.what;
  }
}

// ALIGN=E moves each later ID to the end of its month. Observations in one month stay one time
// point: the aligned 31 January is not compared with a later ID of January.
TEST(SspDataLoadTest, AlignedIdsOfOneMonthAreNotAnOrderError) {
  DataGroup g;
  prepare(g, {kJan5, kJan20, kJan25, kFeb3}, true, 'E');
  ssm::SspTimePattern p{};
  ASSERT_EQ(ssm::sspLoadInputData(g.context, {0, 4}, p), 0);
  const double ids[] = {kJan5, kJan31, kJan31, kFeb29};
  const double deltas[] = {0, 0, 0, 1};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(g.context.data.idValues[t], ids[t]) << t;
    EXPECT_EQ(g.context.data.idDeltas[t], deltas[t]) << t;
  }
  EXPECT_EQ(p.timePoints, 2);
  EXPECT_EQ(g.context.decls.idContinuous, 1);
}

TEST(SspDataLoadTest, EmptyGroupAndBlockSizeLimit) {
  DataGroup g;
  prepare(g, {});
  ssm::SspTimePattern p{};
  EXPECT_EQ(ssm::sspLoadInputData(g.context, {0, 0}, p), ssm::kSspLoadNoObservations);
  EXPECT_TRUE(g.host.said(80));
  // Rows past the end of the data set are not read.
  g.host.table.rowCount = [](ProcDataSet* set) -> int64_t {
    return static_cast<int64_t>(reinterpret_cast<ssm_test::DataColumns*>(set)->columns[0].size());
  };
  g.host.log.clear();
  EXPECT_EQ(ssm::sspLoadInputData(g.context, {2, 2}, p), ssm::kSspLoadNoObservations);
  EXPECT_TRUE(g.host.said(80));
  g.host.table.rowCount = nullptr;
  // The block must stay below 0x7FFFFFFF bytes.
  EXPECT_TRUE(ssm::sspDataBlockFits(0x7FFFFFFE));
  EXPECT_FALSE(ssm::sspDataBlockFits(0x7FFFFFFF));
  EXPECT_EQ(ssm::sspDataBlockBytes(3, 5), 120);
  EXPECT_FALSE(ssm::sspDataBlockFits(ssm::sspDataBlockBytes(int64_t{1} << 40, int64_t{1} << 30)));
  // 2^27 observations of two doubles: 2^31 bytes, refused before anything is allocated.
  EXPECT_EQ(ssm::sspLoadInputData(g.context, {0, int64_t{1} << 27}, p), ssm::kSspLoadBlockTooLarge);
  EXPECT_TRUE(g.host.said(81));
}

}  // namespace

// Quarterly dates under INTERVAL=MONTH are 3 intervals apart at every step: the pattern is
// regular (no spacings are kept), so the filter steps one interval between them, and the group
// is loaded with a warning that names the spacing. Monthly dates, unequal spacings (which the
// filter keeps and steps over) and a single date give none.
TEST(SspDataLoadTest, IdValuesAWholeNumberOfIntervalsApartAreWarnedOf) {
  constexpr double kApr1 = 91, kJul1 = 182, kOct1 = 274;
  const struct {
    const char* what;
    std::vector<double> ids;
    double spacing;
  } cases[] = {
      {"quarterly", {kJan1, kApr1, kJul1, kOct1}, 3.0},
      {"monthly", {kJan1, kFeb1, kMar1}, 0.0},
      {"unequal", {kJan1, kMar1, kApr1, kJul1}, 0.0},
      {"one date", {kJan1}, 0.0},
  };
  for (const auto& c : cases) {
    DataGroup g;
    prepare(g, c.ids);
    ssm::SspTimePattern p{};
    ASSERT_EQ(ssm::sspLoadInputData(g.context, {0, static_cast<int64_t>(c.ids.size())}, p), 0)
        << c.what;
    EXPECT_EQ(ssm::sspCoarseIdSpacing(p, true), c.spacing) << c.what;
    EXPECT_EQ(g.host.said(5065, {"3", "MONTH"}), c.spacing == 3.0) << c.what;
  }
  // Without a valid interval the spacings are plain differences: nothing to compare.
  DataGroup g;
  prepare(g, {kJan1, kApr1, kJul1}, false);
  ssm::SspTimePattern p{};
  ASSERT_EQ(ssm::sspLoadInputData(g.context, {0, 3}, p), 0);
  EXPECT_EQ(ssm::sspCoarseIdSpacing(p, false), 0.0);
  EXPECT_TRUE(g.host.log.empty());
}
