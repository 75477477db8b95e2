// Tests of the screen of collinear regression inputs: an input that is a combination of the
// level or of the inputs before it over the observed rows is marked and its column set to 0,
// and the rows judged are those where every input was observed, whatever the screen has set to
// 0 before.
#include <gtest/gtest.h>

#include <vector>

#include "engines/ucm/pattern_columns.h"
#include "runtime/missing.h"
#include "ucm_test_support.h"

namespace {

class CollinearInputsTest : public ucmtest::PoolTest {};

TEST_F(CollinearInputsTest, MarksCombinationsOverTheRowsWhereEveryInputIsObserved) {
  const double m = kRtMissing;
  struct Case {
    const char* what;
    std::vector<std::vector<double>> inputs;  // one column per input, six rows
    std::vector<int32_t> collinear;
  };
  const Case cases[] = {
      // A column of ones beside the level, a trend, twice the trend.
      {"ones, t, 2t", {{1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, {2, 4, 6, 8, 10, 12}}, {1, 0, 1}},
      // Row 3 is unobserved (the first input is missing there), so over rows 0, 1, 2, 4, 5 the
      // first input is the level's column and the second is 0 throughout; the third is not a
      // combination. The second's value at row 3 must not count once the first is set to 0.
      {"missing in a collinear input",
       {{1, 1, 1, m, 1, 1}, {0, 0, 0, 5, 0, 0}, {1, 2, 3, 4, 5, 6}},
       {1, 1, 0}},
  };
  for (const Case& c : cases) {
    uv_ucm u{};
    u.levelPresent = 1;
    const auto k = int32_t(c.inputs.size());
    const int32_t rows = 6;
    UcmRegressionDesign d{};
    d.fixedInputCount = k;
    d.fixedColumns = k;
    d.rows = rows;
    d.fixedDesign = static_cast<double*>(pool_->allocate(pool_, 8 * rows * k, kPoolZeroFill));
    for (int32_t t = 0; t < rows; ++t)
      for (int32_t j = 0; j < k; ++j) d.fixedDesign[t * k + j] = c.inputs[size_t(j)][size_t(t)];
    const double y[rows] = {3, 1, 4, 1, 5, 9};
    ASSERT_EQ(ucmScreenCollinearInputs(u, y, rows, pool_, d), 0) << c.what;
    int32_t count = 0;
    for (int32_t j = 0; j < k; ++j) {
      EXPECT_EQ(d.fixedInputCollinear[j], c.collinear[size_t(j)]) << c.what << " input " << j;
      count += c.collinear[size_t(j)];
      for (int32_t t = 0; t < rows; ++t) {
        const double kept = c.collinear[size_t(j)] == 1 ? 0.0 : c.inputs[size_t(j)][size_t(t)];
        EXPECT_EQ(d.fixedDesign[t * k + j], kept) << c.what << " input " << j << " row " << t;
      }
    }
    EXPECT_EQ(d.collinearInputCount, count) << c.what;
  }
}

}  // namespace
