// BY-group reading of a transfer-function input: its lag columns, the first usable row, the
// span summaries and the series record that points into the group's arrays. The expected
// values are worked by hand from the small fixture below.
#include "procs/ucm/ucm_by_group.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Columns {
  std::vector<std::vector<double>> values;
};

const double* column(ProcDataSet* data, int32_t variable) {
  return reinterpret_cast<Columns*>(data)->values[variable].data();
}

void quiet(ProcHost*, int32_t, int32_t, int32_t, const char*) {}

constexpr double M = kRtMissing;

struct Fixture {
  Columns columns;
  ProcHost host{};
  ucm::UcpContext context;
  // y with one leading and one trailing missing value; x the transfer-function input.
  explicit Fixture(std::vector<double> x) {
    columns.values = {{M, 1, 2, 3, 4, 5, 6, 7, M}, std::move(x)};
    host.numericColumn = column;
    host.log = quiet;
    context.host = &host;
    context.data = reinterpret_cast<ProcDataSet*>(&columns);
    context.variables = {{0, "y", ucm::UcpRole::kDependent}, {1, "x", ucm::UcpRole::kTransfer}};
    ucm::UcpTransfer tf;
    tf.present = true;
    tf.variable = 1;
    tf.delay = 2;
    tf.lags = {0, 1};
    context.transfers = {tf};
  }
};

TEST(UcmByGroupTest, TransferLagColumnsAndTheFirstUsableRow) {
  Fixture f({10, 11, 12, 13, 14, 15, 16, 17, 18});
  f.context.lead = 1;
  ucm::UcpByGroupData group;
  ASSERT_EQ(ucm::ucpReadByGroup(f.context, 0, 9, group), ucm::kUcpGroupOk);
  // First good y at row 1, plus the largest shift + lag 3: row 4; rows 4..7 are used.
  EXPECT_EQ(group.firstUsed, 4);
  EXPECT_EQ(group.usedCount, 4);
  ASSERT_EQ(group.lagColumnCount, 2);
  // Row r holds (x[r-2], x[r-3]), 0 where that row does not exist.
  const std::vector<double> expected = {0,  0,  0,  0,  10, 0,  11, 10, 12,
                                        11, 13, 12, 14, 13, 15, 14, 16, 15};
  EXPECT_EQ(group.lagColumns, expected);
  EXPECT_EQ(group.lead, 1);  // row 8 carries x

  // Estimation span rows 4..7: y 4..7, x 14..17; forecast summary of x adds the lead row 8.
  const auto& e = group.estimationSummary;
  EXPECT_EQ(e.first, 5);
  EXPECT_EQ(e.last, 8);
  ASSERT_EQ(e.variables.size(), 2u);
  EXPECT_EQ(e.variables[0].nonmissing, 4);
  EXPECT_EQ(e.variables[0].sum, 22);
  EXPECT_EQ(e.variables[0].mean, 5.5);
  EXPECT_EQ(e.variables[1].minimum, 14);
  EXPECT_EQ(e.variables[1].maximum, 17);
  const auto& fc = group.forecastSummary;
  EXPECT_EQ(fc.variables[0].nobs, 4);
  EXPECT_EQ(fc.variables[1].nobs, 5);
  EXPECT_EQ(fc.variables[1].maximum, 18);

  ucm::UcpSeriesRecord record{};
  ASSERT_EQ(ucm::ucpFillSeriesRecord(group, record), 0);
  EXPECT_EQ(record.usedCount, 4);
  EXPECT_EQ(record.regressorCount, 1);
  EXPECT_EQ(record.lagColumnCount, 2);
  EXPECT_EQ(record.usedSeries[0], 4);
  EXPECT_EQ(record.usedRegressors[0], 14);
  EXPECT_EQ(record.usedLagColumns[0], 12);
  EXPECT_EQ(record.usedLagColumns[1], 11);
  EXPECT_EQ(record.forecastSeries, record.usedSeries);
}

TEST(UcmByGroupTest, MissingLaggedInputsSkipOrCutTheLead) {
  // A missing input at row 2, before the used rows 4..7: only its lag columns (rows 4 and 5)
  // reach into the estimation span, and the group is skipped.
  Fixture inside({10, 11, M, 13, 14, 15, 16, 17, 18});
  ucm::UcpByGroupData group;
  EXPECT_EQ(ucm::ucpReadByGroup(inside.context, 0, 9, group), ucm::kUcpGroupSkipped);

  // Only row 8 lies beyond the data: a lead of 3 is cut to that row, and to none when the
  // input is missing there.
  Fixture beyond({10, 11, 12, 13, 14, 15, 16, 17, 18});
  beyond.context.lead = 3;
  ASSERT_EQ(ucm::ucpReadByGroup(beyond.context, 0, 9, group), ucm::kUcpGroupOk);
  EXPECT_EQ(group.lead, 1);
  beyond.columns.values[1][8] = M;
  ASSERT_EQ(ucm::ucpReadByGroup(beyond.context, 0, 9, group), ucm::kUcpGroupOk);
  EXPECT_EQ(group.lead, 0);
  EXPECT_EQ(group.forecastSummary.variables[1].nobs, 4);
}

TEST(UcmByGroupTest, SeriesRecordWithoutRegressorsHasNullRows) {
  Fixture f({});
  f.columns.values.resize(1);
  f.context.variables.resize(1);
  f.context.transfers.clear();
  f.context.estimateSkipFirst = 1;
  ucm::UcpByGroupData group;
  ASSERT_EQ(ucm::ucpReadByGroup(f.context, 0, 9, group), ucm::kUcpGroupOk);
  ucm::UcpSeriesRecord record{};
  ucm::ucpFillSeriesRecord(group, record);
  EXPECT_EQ(record.usedCount, 7);
  EXPECT_EQ(record.estimationCount, 6);
  EXPECT_EQ(record.estimationSeries[0], 2);
  EXPECT_EQ(record.usedRegressors, nullptr);
  EXPECT_EQ(record.estimationLagColumns, nullptr);
  EXPECT_EQ(record.forecastRegressors, nullptr);
  EXPECT_EQ(group.estimationSummary.first, 3);  // observation numbers without an ID
}

}  // namespace
