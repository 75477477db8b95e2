// The W= columns of a STATE block in the state-by-augmentation matrix, as both run paths place
// them: one value times the identity, one value a row on the diagonal, a full block row by row,
// and nothing outside the matrix. The expected matrices are written out by hand from the forms.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/state_block_values.h"

namespace {

using namespace ssm;

double valueAt(const void* source, int32_t index) {
  return static_cast<const std::vector<double>*>(source)->at(static_cast<size_t>(index));
}

// A 3 x 4 matrix (3 states, 4 columns) filled with -1 before the placement.
std::vector<double> placed(const SspWColumnsShape& shape, const std::vector<double>& values,
                           int32_t stateDim = 3) {
  std::vector<double> matrix(12, -1.0);
  sspPlaceWColumns(shape, valueAt, &values, matrix.data(), 4, stateDim);
  return matrix;
}

TEST(SsmWColumnsTest, EachFormFillsItsPlacesAndNothingOutsideTheMatrix) {
  const std::vector<double> values = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    SspWColumnsShape shape;
    int32_t stateDim;
    std::vector<double> expected;
  };
  const double x = -1.0;  // left alone
  const std::vector<Case> cases = {
      {"identity: the first value on the block's diagonal",
       {1, 2, 2, 2, true, false, 1},
       3,
       {x, x, x, x, x, x, 1, x, x, x, x, 1}},
      {"diagonal: one value a row, as many as given",
       {0, 3, 1, 3, false, true, 2},
       3,
       {x, 1, x, x, x, x, 2, x, x, x, x, x}},
      {"full: the columns of each row in turn",
       {0, 2, 2, 2, false, false, 6},
       3,
       {x, x, 1, 2, x, x, 3, 4, x, x, x, x}},
      {"full with fewer values than the block holds",
       {1, 2, 1, 2, false, false, 3},
       3,
       {x, x, x, x, x, 1, 2, x, x, 3, x, x}},
      {"rows past the state vector are not written",
       {1, 3, 0, 1, false, false, 6},
       2,
       {x, x, x, x, 1, x, x, x, x, x, x, x}},
      {"columns past the row: nothing",
       {0, 2, 3, 2, false, false, 6},
       3,
       {x, x, x, x, x, x, x, x, x, x, x, x}},
      {"a negative first column: nothing",
       {0, 1, -1, 2, true, false, 1},
       3,
       {x, x, x, x, x, x, x, x, x, x, x, x}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(placed(c.shape, values, c.stateDim), c.expected);
  }
}

}  // namespace
