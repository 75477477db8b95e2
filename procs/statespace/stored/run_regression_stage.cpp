// The regression layout of a stored-model run, from the assembled MODEL statements of the
// procedure context (their first regression column) and the run model's responses and STATE
// items, with the augmented estimates the filter workspace keeps after its pass.
#include "procs/statespace/stored/run_regression_stage.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_regression_records.h"
#include "procs/statespace/stored/run_regression_tables.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

namespace ssm {

// Flattens the run model into plain layout records, lets sspRunRegressionView turn them into table
// rows, and passes that view to the table writer. It reads what the filter pass left in the
// workspace, so it has to run after that pass and before the workspace is used again.
int32_t sspTabRunRegressionEstimates(SspContext& c, const SspRunModel& run) {
  const SspModelPart& m = run.model;
  const FilterRun* filterRun = m.filterRun;
  const FilterWorkspace* w = filterRun != nullptr ? filterRun->workspace : nullptr;
  // Without augmented columns (b of 0) or without either estimate array there is nothing to
  // tabulate, so the writer is not called.
  if (w == nullptr || w->b <= 0 || w->betaHat == nullptr || w->betaCovariance == nullptr ||
      m.responses == nullptr)
    return 0;
  // The clamp keeps a negative count from becoming a huge size_t; the loop below then runs zero
  // times.
  std::vector<SspRunRegressionResponse> responses(static_cast<size_t>(std::max(m.responseCount, 0)));
  int32_t regressionCount = 0;
  for (int32_t r = 0; r < m.responseCount; ++r) {
    const SspResponse& response = m.responses[r];
    SspRunRegressionResponse& out = responses[r];
    out.responseName = response.name;
    out.regressorCount = response.regressionVariables.count;
    out.regressorNames = response.regressionVariables.entries;
    // The assembly's first regression column of the response, after its lag columns.
    if (c.decls.modelDecls != nullptr && r < c.decls.modelCount)
      out.regressionStart = out.regressionStartAfterLags =
          c.decls.modelDecls[r].columnAfterLagStates;
    // Summed over the responses, this total decides in the view whether the MODEL regressor table
    // appears: two responses with 2 and 0 regressors give 2.
    regressionCount += out.regressorCount;
  }
  std::vector<SspRunRegressionState> states(static_cast<size_t>(std::max(m.stateCount, 0)));
  // With no state records the items keep their defaults, and active = 0 makes the view skip them.
  for (int32_t i = 0; i < m.stateCount && m.stateRecords != nullptr; ++i) {
    const SspElement& e = m.stateRecords[i];
    SspRunRegressionState& out = states[i];
    out.itemName = e.name;
    out.active = e.used != 0 ? 1 : 0;
    out.kind = e.kind;
    out.elementCount = out.len = e.width;
    out.diffuseCount = e.diffuseCount;
    out.firstRegression = e.firstAugmentationColumn;
    out.stateRegressionCount = e.wColumns;
    out.transitionForm = e.transition.form;
    out.covForm = e.cov.form;
    out.stateRegressionValueCount = e.wCount;
    out.initValueCount = e.a1Count;
    out.noStateElements = e.noStateElements;
  }
  // The layout holds bare pointers into the two vectors, which must therefore outlive the writer
  // call. Its lag, shift and extra column counts stay 0, so the view takes regressionStart for
  // every response.
  SspRunRegressionLayout layout;
  layout.responseCount = m.responseCount;
  layout.responses = responses.data();
  layout.regressionCount = regressionCount;
  layout.stateItemCount = m.stateCount;
  layout.stateItems = states.data();
  layout.regressionEstimate = w->betaHat;
  layout.regressionCovariance = w->betaCovariance;
  layout.estimateCount = w->b;
  layout.maxItemNameLength = c.decls.maxCompNameLen;
  layout.maxVariableNameLength = sspRegressionNameWidth(c.decls);
  return sspWriteRegressionTables(c, sspRunRegressionView(layout));
}

}  // namespace ssm
