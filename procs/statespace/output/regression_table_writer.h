// The writer both run paths share for the regression estimate tables: RegressionEstimates (a
// response and a regressor name per row), FixedStateEstimates and StateRegressionEstimates (a
// STATE item's name and an element index per row), each row one coefficient of the augmented
// estimates with its standard error, t value and p-value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ssm {

enum class SspRegressionTable { Regression, FixedState, StateRegression };

// One row: the name cells (second: the regressor's, RegressionEstimates only), the element
// index (state tables) and the coefficient's position among the estimates.
struct SspRegressionTableRow {
  std::string first;
  std::string second;
  int32_t element = 0;
  int64_t position = 0;
};

// The augmented estimates and their packed covariance (count of them).
struct SspRegressionEstimates {
  const double* estimates = nullptr;
  const double* covariance = nullptr;
  int64_t count = 0;
};

// Writes the table with text cells `width` wide (cut to 1 .. 32) and the size hint; rows whose
// position is outside the estimates are left out.
void sspWriteRegressionTable(void* manager, SspRegressionTable table, int32_t width,
                             int32_t hint, const std::vector<SspRegressionTableRow>& rows,
                             const SspRegressionEstimates& estimates);

}  // namespace ssm
