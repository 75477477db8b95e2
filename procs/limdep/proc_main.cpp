// The step of the limited dependent variable procedure: the statements are parsed, read into
// their records and checked, the PROC options read; the input data set is opened, the model set
// up and the effects parsed and built; then, while estimation is not part of the procedure yet,
// the step ends with a note.
#include "procs/limdep/proc_main.h"

#include <algorithm>

#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/limdep/model_prepare.h"
#include "procs/limdep/proc_grammar.h"
#include "procs/limdep/proc_messages.h"
#include "procs/limdep/step_effects.h"

namespace limdep {
namespace {

constexpr int32_t kEstimationNotAvailable = 3900;  // (688, 3900)
constexpr int32_t kNoGroupRead = 2058;             // (688, 2058) with the observations read

// The host calls this when it ends the step; the step's state lives on the run handler's stack
// and in pools the step owns, so nothing outside them is held yet.
void ldvStepCleanup(void*) {}

}  // namespace

void ldvRunModel(ProcedureContext& context) {
  ProcHost* host = context.host;
  if (host->openDataSet(host, context.dataSetName, &context.dataSet) != 0 ||
      context.dataSet == nullptr) {
    context.status = std::max(context.status, 1);
    return;
  }
  context.readDataSet = context.dataSet;
  // The model from the statements; the parameter list follows once the levelization pass gives
  // its design.
  ModelPreparation model;
  if (ldvPrepareModel(context, ldvDataSetVariables(context), nullptr, model) != 0) {
    context.status = std::max(context.status, 1);
    return;
  }
  context.unitValue = 1.0;
  // The effect lists and EFFECT statements name the data set's variables: they are read now.
  ldvBindStepEffects(context);
  // A data set without observations has no BY group to read: the step says so and ends.
  const int64_t rows = host->rowCount != nullptr ? host->rowCount(context.dataSet) : 0;
  if (rows == 0) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kNoGroupRead, {"0"});
    return;
  }
  ldvMessage(context, kProcNote, kLdvMessageSet, kEstimationNotAvailable,
             {context.dataSetName->text});
}

int32_t ldvRunProcedure(ProcedureContext& context) {
  try {
    ProcStatement* first = nullptr;
    const int32_t parsed = context.host->parseStatements(context.host, &ldvGrammar(), &first);
    if (context.runtime != nullptr) {
      context.runtime->first = first;
      context.runtime->parseStatus = static_cast<int16_t>(parsed);
    }
    if (parsed != 0 || first == nullptr) return parsed != 0 ? parsed : kProcStatusStatementError;
    ldvProcessStatements(context, first);
    if (context.status != 0) return std::max(context.status, 4);
    ldvRunModel(context);
    return context.status == 0 ? 0 : std::max(context.status, 4);
  } catch (const procs::ProcStepEnd& end) {
    return end.status;
  }
}

void ldvRunHandler(void*, void*, void*, void*) {
  ProcHost* host = procs::procKeptHost();
  if (host == nullptr) return;
  procs::procKeepHostVector(host->hostVector);
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, host, ldvCatalogueText);
  procs::zmsgsav(runtime, -1, -1);
  LdvPool stepPool;
  ProcedureContext context;
  context.host = host;
  context.runtime = &runtime;
  context.stepPool = &stepPool;
  int32_t status = 0;
  if (host->attachStepCleanup != nullptr &&
      host->attachStepCleanup(host, ldvStepCleanup, &context) == 0)
    status = ldvRunProcedure(context);
  procs::zmsgsav(runtime, -2, 0);
  procs::procKeepHostVector(nullptr);
  host->endProcedure(host, status);
}

}  // namespace limdep
