// The regression estimates of the state space procedure: the coefficients the diffuse filter
// estimates besides the state (response regressions, elements of fixed-state blocks and
// regression coefficients in the state equations), with standard errors, t values and p-values.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/regression_table_writer.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Whether a STATE block is a fixed-state block: its elements are diffuse coefficients only and
// take no place in the state vector (the layout decides this and marks the block).
bool sspIsFixedStateBlock(const SspStateDecl& block);

// The name width of the RegressionEstimates table: the longest response or regressor name of
// the step's MODEL statements, at least 1 (both run paths).
int32_t sspRegressionNameWidth(const SspStatementDecls& decls);

// What the three regression tables show, as each run path fills it: the augmented estimates,
// and per table whether it is written, its cell width, size hint and rows.
struct SspRegressionTableView {
  bool shown = false;
  int32_t width = 1;
  int32_t hint = 0;
  std::vector<SspRegressionTableRow> rows;
};
struct SspRegressionView {
  bool ready = false;  // the estimates are there
  SspRegressionEstimates estimates;
  SspRegressionTableView regression, fixedState, stateRegression;
};
// The main path's view from the filter's diffuse estimates and their packed covariance.
SspRegressionView sspRegressionViewOf(const SspContext& context);
// RegressionEstimates, FixedStateEstimates and StateRegressionEstimates, each when shown;
// returns 0. Nothing under the no-print option or without the estimates.
int32_t sspWriteRegressionTables(SspContext& context, const SspRegressionView& view);

}  // namespace ssm
