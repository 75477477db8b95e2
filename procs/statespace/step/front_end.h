// The statement front end of a state space step: creates the step pool and the host compiler,
// has the host parse the statements and compile the program, runs the procedure options reader
// and the statement handlers in their fixed order, checks names and the program, runs the
// program with marker values to classify the model items, and calls the model assembly steps.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The model assembly and data steps that the front end and the BY-group pass call, in the
// order they run. Each takes the context and gives 0 or a nonzero result that ends the step (the
// run-set hooks give no result worth looking at and answer 0). A null entry is skipped with a
// note in the log, so that a step runs as far as the procedure is built.
struct SspAssemblySteps {
  int32_t (*layoutStateVector)(SspContext& context) = nullptr;
  int32_t (*buildDerivBlocks)(SspContext& context) = nullptr;
  int32_t (*allocFilterRecords)(SspContext& context) = nullptr;
  int32_t (*assembleSystem)(SspContext& context) = nullptr;
  int32_t (*expandCompLoadings)(SspContext& context) = nullptr;
  // The constancy checks give their answer (0 or 1), not a status.
  int32_t (*observationConstant)(SspContext& context, int32_t all) = nullptr;
  int32_t (*stateConstant)(SspContext& context) = nullptr;
  int32_t (*listVarianceParms)(SspContext& context) = nullptr;
  int32_t (*classifyElementParms)(SspContext& context) = nullptr;
  int32_t (*markParmDeps)(SspContext& context) = nullptr;
  int32_t (*markVaryingParms)(SspContext& context) = nullptr;
  int32_t (*classifyParms)(SspContext& context) = nullptr;
  // Per BY group (the group's rows are in byFirstRow and byRowCount): loads its observations,
  // then evaluates the program per observation.
  int32_t (*loadInputData)(SspContext& context) = nullptr;
  int32_t (*evalProgramPerObs)(SspContext& context) = nullptr;
};

// The ordinary missing value marks data items and ".A" marks parameters in the trial runs.
double sspDataMarker();
double sspParameterMarker();
// Both missing with the same special-missing code.
bool sspSameMissingKind(double a, double b);

// Runs the front end on a zero-filled context whose host and output manager are set. 0 when
// the model is ready to run; 1 after a numbered message (status 1); or the nonzero result of an
// assembly step. Errors that end the step throw ProcStepEnd (sspFailStep).
int32_t sspParseAndCompile(SspContext& context, const SspAssemblySteps& steps);

}  // namespace ssm
