// The regression estimate tables of both run paths.
#include "procs/statespace/output/regression_table_writer.h"

#include <algorithm>

#include "procs/statespace/output/table_conventions.h"

namespace ssm {

// Writes one of three coefficient tables with a shared set of statistic columns, while the table
// kind picks the name, the labels and the leading columns. Each row carries a position that
// selects both the estimate and its variance on the diagonal of the packed covariance, and
// sspEstimateStats derives the other statistics from these two. The columns are declared first,
// then the table is published, and then the cells are filled before each row call.
void sspWriteRegressionTable(void* manager, SspRegressionTable table, int32_t width,
                             int32_t hint, const std::vector<SspRegressionTableRow>& rows,
                             const SspRegressionEstimates& source) {
  if (manager == nullptr || source.estimates == nullptr || source.covariance == nullptr) return;
  const bool regression = table == SspRegressionTable::Regression;
  const bool fixed = table == SspRegressionTable::FixedState;
  const char* name = regression ? "RegressionEstimates"
                     : fixed    ? "FixedStateEstimates"
                                : "StateRegressionEstimates";
  const int32_t label = regression ? 1130 : fixed ? 1139 : 1171;
  const int32_t secondLabel = regression ? 1600 : fixed ? 1601 : 1631;
  width = std::clamp(width, 1, 32);
  SspOutTable t(manager, name, label, secondLabel, hint);
  // Only the columns of the chosen kind replace these defaults, so the row loop must branch on the
  // same flag as the declarations below.
  int32_t first = -1, second = -1;
  int32_t* element = nullptr;
  if (regression) {
    first = t.text("ResponseVariable", 1138, width);
    second = t.text("RegressionVariable", 1131, width);
  } else {
    first = t.text("State", 1140, width);
    element = t.integer("ElementIndex", 1141);
  }
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* tValue = t.tValue("tValue", 1106);
  double* probT = t.pValue("Probt", 1107);
  t.publish(regression ? "nuv.ssm.RegressionEstimates"
            : fixed    ? "nuv.ssm.FixedStateEstimates"
                       : "nuv.ssm.StateRegressionEstimates",
            label);
  for (const SspRegressionTableRow& row : rows) {
    // The check comes before any cell or array access; with a count of 3, positions 0 to 2 pass
    // and 3 is skipped.
    if (row.position < 0 || row.position >= source.count) continue;
    t.setText(first, sspOutCutName(row.first));
    if (regression)
      t.setText(second, sspOutCutName(row.second));
    else
      *element = row.element;
    const double value = source.estimates[row.position];
    const SspEstimateStats s =
        sspEstimateStats(value, sspPackedDiagonal(source.covariance, row.position));
    *estimate = value;
    *stdErr = s.stdErr;
    *tValue = s.tValue;
    *probT = s.probT;
    t.row();
  }
  t.finish();
}

}  // namespace ssm
