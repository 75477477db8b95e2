// Program values of the stored-model path: every value the programming statements compute lives
// in the program executor, whose reader lets the shared routines move values between its
// symbols and the model's arrays. These routines run the program once at the current
// parameters, find the first model value left missing, and give two small measures
// of the run model. The packed-storage routines the system builders share are those of
// matrix_routines.h.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/missing_values.h"
#include "procs/statespace/model/run_model.h"

struct ProcHost;

namespace ssm {

// The program executor's reader of current values for the symbol-value routines both run paths
// share (frame/program_symbols.h): the address of a symbol's value in the program's current
// frame.
struct SspProgramValues {
  KinbexProgram* program;
  double* operator()(const SspExeSymbol* symbol) const {
    return program->ops->valueAddress(program, symbol, program->ops->currentFrame(program, 0), 0);
  }
};

// Runs the program once for the first data row at the current parameters (mode 1, first-row
// flag 1): the run's status when nonzero (also kept as the run's last program status), else 1
// when the program asked to stop, else 0.
int32_t sspEvalProgram(SspRunModel& run);

// The first model value that the program left missing, by the search both run paths share
// (model/missing_values.h) over the run model, reading the program's current values; kind
// kNone when every value is there.
SspMissingValue<SspExeSymbol> sspFindMissingSymbol(const SspModelPart& model,
                                                   KinbexProgram* program);

// Sets default periods for the cycles that have none, spread over the span of the data: a
// period that is a parameter of the model gets its starting value in the parameter values.
void sspDefaultCyclePeriods(SspRunModel& run);

// Whether the BY group can be analysed: 1 when it cannot (with an ID that is not regular, a
// DEPLAG item that failed its check or a second DEPLAG check count; over unequally spaced time
// points a component that steps in whole intervals, by the main path's rule
// `sspSpacingUnequal` and its refusals, whose message goes to `host`), 0 otherwise.
int32_t sspCheckResponsesB(const SspRunModel& run, ProcHost* host);

// Marks the parameters whose derivatives the filter runs: a named parameter whose transition
// family is non-empty, or whose response-element family is non-empty while its IRREG family is
// non-empty, some response has no IRREG or the cross-derivative switch is set; every built-in
// parameter that enters the transition (a role other than 0) or has its derivative switch set.
// Sets the derivative mode to 2 when the model's derivative-mode count is positive, else 1 (0
// without parameters).
void sspMarkProgrammedBlocks(SspModelPart& model);

// The largest name length of a symbol list; 0 for an empty list.
int32_t sspMaxNameLength(const SspExeList& list);
// The number of observation values of the first n time points (per-time block widths, or n
// times the common width); 0 when n < 1.
int64_t sspSumBlockWidthsB(const SspRunModel& run, int32_t n);

}  // namespace ssm
