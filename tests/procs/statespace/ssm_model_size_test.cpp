// The memory the checks of the model's size count: the filter's per-time block of a state and
// the fourth-power arrays of a VARMA block, with overflow to INT64_MAX instead of a wrapped
// size, and the byte counts as messages show them.
#include "procs/statespace/model/model_size.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "procs/statespace/frame/step_messages.h"

namespace {

TEST(SspModelSizeTest, StateAndVarmaBytesAndTheirOverflow) {
  // 8 * 5001 * (5001 + 13) * 72: a season of 5000 (4999 states), a local linear trend and
  // twelve diffuse elements more over 72 time points.
  EXPECT_EQ(ssm::sspStateMemoryBytes(5001, 13, 72), int64_t{8} * 5001 * 5014 * 72);
  EXPECT_EQ(ssm::sspStateMemoryBytes(int64_t{1} << 31, 0, int64_t{1} << 31), INT64_MAX);
  EXPECT_EQ(ssm::sspStateMemoryBytes(-1, 0, 10), INT64_MAX);

  // w = 200 with an MA part (width 400): 400^4 doubles and 400^2 integers of Kronecker work;
  // w^4 + w^2 (w^2 + 1) / 2 doubles of the stationary covariance and its work.
  ssm::SspVarmaArrays a;
  a.seriesCount = 200;
  a.width = 400;
  a.kronecker = true;
  const int64_t kronecker = int64_t{8} * 400 * 400 * 400 * 400 + int64_t{4} * 400 * 400;
  EXPECT_EQ(ssm::sspVarmaMemoryBytes(a), kronecker);
  a.stationary = true;
  const int64_t w2 = 200 * 200, w4 = w2 * w2;
  EXPECT_EQ(ssm::sspVarmaMemoryBytes(a), kronecker + 8 * (w4 + w4 / 2 + w2 / 2));
  a.kronecker = false;
  EXPECT_EQ(ssm::sspVarmaMemoryBytes(a), 8 * (w4 + w4 / 2 + w2 / 2));
  a.seriesCount = a.width = 32767 * 2;
  EXPECT_EQ(ssm::sspVarmaMemoryBytes(a), INT64_MAX);

  EXPECT_EQ(ssm::sspMemoryText(int64_t{14442969600}), "14.4 GB");
  EXPECT_EQ(ssm::sspMemoryText(int64_t{512} * 1000 * 1000), "512 MB");
  EXPECT_EQ(ssm::sspMemoryText(100000), "100 KB");
  EXPECT_EQ(ssm::sspMemoryText(INT64_MAX), "more than 9e18 bytes");
}

}  // namespace
