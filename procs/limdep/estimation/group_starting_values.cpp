// The starting values of one BY group: its stored rows, weights and level texts handed to the
// starting-value fits, then the step's INIT values and bounds.
#include "procs/limdep/estimation/group_starting_values.h"

#include <string>
#include <vector>

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"

namespace limdep {

int32_t ldvGroupStartingValues(ProcedureContext& context, const StepDesign& step, ModelSetup& setup,
                               const GroupReading& reading, StartResult& result) {
  const std::vector<std::vector<std::string>> texts = ldvResponseLevelTexts(step, setup);
  StartRows rows;
  rows.layout = &reading.layout;
  rows.rows = reading.rows.data();
  rows.count = reading.layout.rowSize > 0
                   ? static_cast<int64_t>(reading.rows.size()) / (reading.layout.rowSize / 8)
                   : 0;
  rows.totals = &reading.totals;
  rows.levelTexts = &texts;
  const ProcStatement* weight = context.statements.weight;
  rows.weightNotNormalised = weight != nullptr && procFlag(weight, pos::weightflag::kNoNormalize);
  if (ldvStartingValues(context, setup, rows, result) != 0) return 1;
  ldvApplyInitAndBounds(context.restrictions, setup);
  return 0;
}

}  // namespace limdep
