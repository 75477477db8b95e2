// A parameter's derivative of an observation row's loadings from the kept derivative values.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/loading_derivatives.h"

namespace {

// Terms at columns 2, 0 and 5 (past the row of 4) with their values at slots 1, 3 and 0 of the
// kept values (10, 11, 12, 13): the row gets 13 at column 0 and 11 at column 2, the rest stays.
TEST(SspLoadingDerivativesTest, EachTermsDerivativeGoesToItsColumn) {
  const int32_t columns[] = {2, 0, 5}, slots[] = {1, 3, 0};
  const double kept[] = {10, 11, 12, 13};
  std::vector<double> row(4, -1.0);
  ssm::sspWriteLoadingDerivatives({columns, slots, 3}, [&](int32_t slot) { return kept[slot]; },
                                  row.data(), 4);
  EXPECT_EQ(row, (std::vector<double>{13, -1, 11, -1}));
}

}  // namespace
