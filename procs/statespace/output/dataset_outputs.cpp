// The creation and closing of the step's output data sets, and the conventions of their
// standard errors and limits.
#include "procs/statespace/output/dataset_outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interval/probability.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ssm {
namespace {

constexpr double kNegativeVarianceTolerance = -kRtSqrtHalfEpsilonRounded;

const ProcWord* requested(const SspDataSetSpec& spec) {
  return spec.set != 0 ? spec.name : nullptr;
}

// False when the host refuses the data set (it has logged why).
bool make(SspContext& c, SspOutDataTable& table, const ProcWord* name,
          void (*define)(SspContext&, SspOutDataTable&)) {
  if (name == nullptr) return true;
  SspOutDataTable columns;
  define(c, columns);
  if (columns.valueCount() == 0) return true;
  table = std::move(columns);
  return table.create(c, name);
}

}  // namespace

void sspCreateOutputDataSets(SspContext& c) {
  // A host without output data sets, or a step without input data, gets none.
  ProcHost* host = c.host;
  if (host == nullptr || c.output.outputDataSets != nullptr || host->createOutput == nullptr ||
      host->putRow == nullptr || host->closeOutput == nullptr || host->variableName == nullptr ||
      host->variableKind == nullptr || c.data.inputData.handle == nullptr)
    return;
  const ProcWord* out =
      c.decls.outputDecl != nullptr ? requested(c.decls.outputDecl->out) : nullptr;
  const ProcWord* state = requested(c.options.outStateData);
  const ProcWord* aux = requested(c.options.outDeltaData);
  // The scoring path estimates no diffuse vector: an empty OUTDELTA$= data set would look like
  // a result, so it is not made and the log says why.
  if (aux != nullptr && c.options.pathB != 0 && c.options.scoreInStore != 0) {
    sspMessage(c.host, kProcWarning, kMsgScoringHasNoDelta,
               {aux->text != nullptr ? aux->text : ""});
    aux = nullptr;
  }
  const ProcWord* parm = requested(c.options.parmOutData);
  if (out == nullptr && state == nullptr && aux == nullptr && parm == nullptr) return;
  auto* sets = new SspOutputDataSets;
  c.output.outputDataSets = sets;
  // A data set the host refuses is left out and the run goes on; the step ends failed.
  // The stored-model paths make their own OUT= data set.
  if (out != nullptr && !sspNeedsStoredPath(c.options)) {
    SspOutDataTable columns;
    sspDefineOutData(c, columns, sets->programVariables);
    sets->out = std::move(columns);
    if (!sets->out.create(c, out)) sets->refused = true;
  }
  if (!make(c, sets->state, state, sspDefineStateOutData)) sets->refused = true;
  if (!make(c, sets->aux, aux, sspDefineAuxOutData)) sets->refused = true;
  if (!make(c, sets->parm, parm, sspDefineParmOutData)) sets->refused = true;
}

int32_t sspCloseOutputDataSets(SspContext& c, int32_t commit) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr) return 0;
  bool refused = sets->refused;
  for (SspOutDataTable* table : {&sets->out, &sets->state, &sets->aux, &sets->parm})
    if (!table->close(c, commit != 0)) refused = true;
  delete sets;
  c.output.outputDataSets = nullptr;
  return refused && commit != 0 ? kProcStatusOutputFailed : 0;
}

std::string sspConfidenceText(double alpha) { return sspConfidence(alpha).percentText(); }

double sspLimitQuantile(double alpha) {
  const double a = std::clamp(alpha, 1e-6, 0.999999);
  return esmNormalQuantile(1.0 - a / 2.0);
}

double sspStandardError(double variance) {
  if (rtIsMissing(variance) || variance < kNegativeVarianceTolerance) return kRtMissing;
  return std::sqrt(std::fabs(variance));
}

}  // namespace ssm
