// Loading a BY group into the run model of the stored-model path: the rows of the bound
// variables, the time values and the zeroed spacings with a time ID, and the empty-group and
// block-size checks that come before any allocation.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/model/run_model.h"
#include "ssm_data_fixture.h"

namespace {

using ssm_test::DataGroup;
using ssm_test::kMissing;

// Variables y, x, z and w of rows 0..5, with the ID variable date last when `withId`.
void bindColumns(DataGroup& g, ssm::SspRunModel& run, bool withId) {
  g.bind("y", {1, 2, 3, 4, 5, 6});
  g.bind("x", {10, 20, 30, 40, 50, 60});
  g.bind("z", {-1, -2, kMissing, -4, -5, -6});
  g.bind("w", {0.5, 1.5, 2.5, 3.5, 4.5, 5.5});
  if (withId) {
    g.bind("date", {100, 131, 159, 190, 220, 251});
    run.idInfo.variable = 5;
  }
  run.byPool = g.byPool;
}

TEST(SspRunLoadDataTest, WithTimeIdTheLastVariableIsTheTimeValue) {
  DataGroup g;
  ssm::SspRunModel run{};
  bindColumns(g, run, true);
  ASSERT_EQ(ssm::sspLoadInputDataB(g.context, {2, 3}, run), 0);
  const ssm::SspRunData& d = run.data;
  EXPECT_EQ(d.rowCount, 3);
  EXPECT_EQ(d.rowWidth, 4);
  EXPECT_EQ(d.idVariable, 1);
  const std::vector<double> rows(d.rows, d.rows + 12);
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(rows[1], 30);
  EXPECT_TRUE(rtIsMissing(rows[2]));
  EXPECT_EQ((std::vector<double>(rows.begin() + 4, rows.end())),
            (std::vector<double>{4, 40, -4, 3.5, 5, 50, -5, 4.5}));
  // One block: the rows, then the time values, then the spacings (zero until the time set-up).
  ASSERT_EQ(d.timeValues, d.rows + 12);
  ASSERT_EQ(d.spacings, d.timeValues + 3);
  EXPECT_EQ((std::vector<double>(d.timeValues, d.timeValues + 3)),
            (std::vector<double>{159, 190, 220}));
  EXPECT_EQ((std::vector<double>(d.spacings, d.spacings + 3)),
            (std::vector<double>{0, 0, 0}));
}

TEST(SspRunLoadDataTest, WithoutTimeIdEveryVariableIsData) {
  DataGroup g;
  ssm::SspRunModel run{};
  bindColumns(g, run, false);
  ASSERT_EQ(ssm::sspLoadInputDataB(g.context, {0, 6}, run), 0);
  EXPECT_EQ(run.data.rowCount, 6);
  EXPECT_EQ(run.data.rowWidth, 4);
  EXPECT_EQ(run.data.idVariable, 0);
  EXPECT_EQ(run.data.timeValues, nullptr);
  EXPECT_EQ(run.data.spacings, nullptr);
  EXPECT_EQ(run.data.rows[4 * 5 + 3], 5.5);
}

TEST(SspRunLoadDataTest, EmptyGroupsAndOversizedBlocksAreRefusedBeforeAllocation) {
  DataGroup g;
  ssm::SspRunModel run{};
  bindColumns(g, run, true);
  ASSERT_EQ(ssm::sspLoadInputDataB(g.context, {0, 2}, run), 0);
  // A later empty group: message 80, and nothing of the earlier group's rows is kept.
  EXPECT_EQ(ssm::sspLoadInputDataB(g.context, {0, 0}, run), ssm::kSspLoadNoObservations);
  EXPECT_TRUE(g.host.said(80));
  EXPECT_EQ(run.data.rowCount, 0);
  EXPECT_EQ(run.data.rows, nullptr);
  EXPECT_EQ(run.data.timeValues, nullptr);
  // Rows past the end of the data set are no group either.
  g.host.table.rowCount = [](ProcDataSet* set) -> int64_t {
    return static_cast<int64_t>(reinterpret_cast<ssm_test::DataColumns*>(set)->columns[0].size());
  };
  g.host.log.clear();
  EXPECT_EQ(ssm::sspLoadInputDataB(g.context, {4, 3}, run), ssm::kSspLoadNoObservations);
  EXPECT_TRUE(g.host.said(80));
  g.host.table.rowCount = nullptr;
  // 6 doubles per observation (four data values, the time value, its spacing): 44739243 rows
  // make 2147483664 bytes, past the limit, refused without an allocation attempt.
  g.host.log.clear();
  EXPECT_EQ(ssm::sspLoadInputDataB(g.context, {0, 44739243}, run), ssm::kSspLoadBlockTooLarge);
  EXPECT_TRUE(g.host.said(81));
  EXPECT_EQ(run.data.rows, nullptr);
  // Without a pool the block cannot be had.
  run.byPool = nullptr;
  g.host.log.clear();
  EXPECT_EQ(ssm::sspLoadInputDataB(g.context, {0, 2}, run), ssm::kSspLoadNoMemory);
  EXPECT_TRUE(g.host.said(81));
}

TEST(SspRunLoadDataTest, TimeIdWithoutBoundVariablesReadsMissingTimes) {
  DataGroup g;
  ssm::SspRunModel run{};
  run.byPool = g.byPool;
  run.idInfo.variable = 1;  // an ID that was not bound: no variable at all in the list
  ASSERT_EQ(ssm::sspLoadInputDataB(g.context, {0, 2}, run), 0);
  EXPECT_EQ(run.data.rowWidth, 0);
  EXPECT_TRUE(rtIsMissing(run.data.timeValues[0]));
  EXPECT_TRUE(rtIsMissing(run.data.timeValues[1]));
}

// Both paths load a group by one rule (sspLoadGroupValues): the main path's block of the same
// rows holds the same values, the ID values after them, in the same places.
TEST(SspRunLoadDataTest, BothPathsLoadTheSameBlock) {
  for (const bool withId : {false, true}) {
    SCOPED_TRACE(withId ? "with an ID" : "without an ID");
    DataGroup stored, main;
    ssm::SspRunModel run{};
    bindColumns(stored, run, withId);
    ssm::SspRunModel unused{};
    bindColumns(main, unused, withId);
    main.context.decls.modelCount = 1;
    main.context.decls.idCount = withId ? 1 : 0;
    main.context.decls.idInterval.valid = withId ? 0 : 1;
    ASSERT_EQ(ssm::sspLoadInputDataB(stored.context, {1, 4}, run), 0);
    ssm::SspTimePattern pattern{};
    ASSERT_EQ(ssm::sspLoadInputData(main.context, {1, 4}, pattern), 0);
    const ssm::SspRunData& d = run.data;
    ASSERT_EQ(main.context.data.nObs, d.rowCount);
    ASSERT_EQ(main.context.data.loadedNumCount, d.rowWidth);
    // Rows 1 to 4 of y, x, z and w (z missing at row 2).
    const std::vector<double> rows(d.rows, d.rows + 16);
    EXPECT_EQ(rows[0], 2);
    EXPECT_EQ(rows[15], 4.5);
    EXPECT_TRUE(rtIsMissing(rows[6]));
    for (size_t k = 0; k < rows.size(); ++k)
      EXPECT_TRUE(main.context.data.loadedValues[k] == rows[k] ||
                  (rtIsMissing(rows[k]) && rtIsMissing(main.context.data.loadedValues[k])))
          << k;
    if (!withId) {
      EXPECT_EQ(main.context.data.idValues, nullptr);
      continue;
    }
    ASSERT_EQ(main.context.data.idValues, main.context.data.loadedValues + 16);
    EXPECT_EQ((std::vector<double>(d.timeValues, d.timeValues + 4)),
              (std::vector<double>{131, 159, 190, 220}));
    EXPECT_EQ((std::vector<double>(main.context.data.idValues, main.context.data.idValues + 4)),
              (std::vector<double>{131, 159, 190, 220}));
  }
}

}  // namespace
