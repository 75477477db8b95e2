// The stored-model and scoring paths' view of the regression estimate tables.
#include "procs/statespace/stored/run_regression_tables.h"

#include <string>
#include <vector>

#include "procs/statespace/output/regression_table_writer.h"
#include "procs/statespace/stored/run_output_view.h"

namespace ssm {

int32_t sspIsSimpleRegressor(const SspRunRegressionState& item) {
  // A block the layout took out of the state (REGFORM) is a fixed block whatever its A1.
  if (item.noStateElements != 0) return 1;
  // One failed condition is enough to reject the item: with len 3 and diffuseCount 2, one element
  // is not diffuse and the result is 0.
  if (item.len != item.diffuseCount || item.covForm != 0 || item.stateRegressionValueCount > 0 ||
      item.initValueCount > 0)
    return 0;
  // The && groups before the ||, so the transition form matters for kind 0 alone; kind 2 passes
  // with any form.
  return item.kind == 2 || (item.kind == 0 && item.transitionForm == 2) ? 1 : 0;
}

// A first pass over the items finds which STATE tables have content; each table is then filled in
// its own block. A table without content keeps its default state, and rows carry column positions
// in the augmented estimates, not the values.
SspRegressionView sspRunRegressionView(const SspRunRegressionLayout& run) {
  SspRegressionView view;
  view.ready = true;
  view.estimates = {run.regressionEstimate, run.regressionCovariance, run.estimateCount};
  int32_t fixedCount = 0, stateRegressionItems = 0;
  for (int32_t i = 0; i < run.stateItemCount; ++i) {
    const SspRunRegressionState& item = run.stateItems[i];
    if (item.active == 0) continue;
    if (sspIsSimpleRegressor(item) != 0)
      fixedCount += item.len;
    else if (item.stateRegressionCount > 0)
      ++stateRegressionItems;
  }
  // Extra columns count only when dependent lags or shifted responses exist; otherwise extra is 0
  // and each response starts at regressionStart.
  const int32_t extra =
      run.depLagCount > 0 || run.shiftedResponseCount > 0 ? run.extraRegressionCount : 0;
  if (run.regressionCount + extra > 0) {
    std::vector<SspRegressionTableRow>& rows = view.regression.rows;
    for (int32_t r = 0; r < run.responseCount; ++r) {
      const SspRunRegressionResponse& response = run.responses[r];
      // Dependent lags and shifted responses put their own columns before the regressors.
      const bool afterLags = extra > 0 && ((run.depLagCount > 0 && response.lagResponse != 0) ||
                                           (run.shiftedResponseCount > 0 &&
                                            response.regressionShifted != 0));
      const int32_t start =
          afterLags ? response.regressionStartAfterLags : response.regressionStart;
      // The regressors of a response sit side by side: start 3 with two regressors gives columns 3
      // and 4. A missing name array yields empty names but leaves the columns unchanged.
      for (int32_t k = 0; k < response.regressorCount; ++k)
        rows.push_back({sspRunSymbolName(response.responseName),
                        response.regressorNames != nullptr ? sspRunSymbolName(response.regressorNames[k])
                                                           : std::string(),
                        0, int64_t{start} + k});
    }
    view.regression.shown = true;
    view.regression.width = run.maxVariableNameLength;
    view.regression.hint = run.regressionCount;
  }
  if (fixedCount > 0) {
    std::vector<SspRegressionTableRow>& rows = view.fixedState.rows;
    for (int32_t i = 0; i < run.stateItemCount; ++i) {
      const SspRunRegressionState& item = run.stateItems[i];
      // This must be the same test as in the counting pass, or the hint would no longer match the
      // rows.
      if (item.active == 0 || sspIsSimpleRegressor(item) == 0) continue;
      // Element numbers start at 1 and columns at firstRegression, hence the - 1: a block of 3
      // elements starting at column 4 gives elements 1 to 3 in columns 4 to 6.
      for (int32_t e = 1; e <= item.elementCount; ++e)
        rows.push_back({sspRunSymbolName(item.itemName), std::string(), e,
                        int64_t{item.firstRegression} + e - 1});
    }
    view.fixedState.shown = true;
    view.fixedState.width = run.maxItemNameLength;
    view.fixedState.hint = fixedCount;
  }
  if (stateRegressionItems > 0) {
    std::vector<SspRegressionTableRow>& rows = view.stateRegression.rows;
    int32_t count = 0;
    for (int32_t i = 0; i < run.stateItemCount; ++i) {
      const SspRunRegressionState& item = run.stateItems[i];
      const int32_t m = item.stateRegressionCount;
      // Items without state-regression coefficients add no rows.
      if (item.active == 0 || m == 0) continue;
      // The state-regression coefficients are the last m columns of the item's block.
      for (int32_t e = 1; e <= m; ++e, ++count)
        rows.push_back({sspRunSymbolName(item.itemName), std::string(), e,
                        int64_t{item.firstRegression} + item.diffuseCount - m + e - 1});
    }
    view.stateRegression.shown = true;
    view.stateRegression.width = run.maxItemNameLength;
    view.stateRegression.hint = count;
  }
  return view;
}

}  // namespace ssm
