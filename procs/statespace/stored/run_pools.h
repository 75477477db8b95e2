// The run objects of the stored-model and scoring paths: the BY and parse pools, the journal,
// the optimizer `vxpirt` with its object, the program executor `kinbex` with the run's program
// object and the two buffer layouts through which the program reads a data row and the named
// parameters; and the three wrappers through which every stage hands buffers to the program,
// resets it and runs it once for one row.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"

struct HostServices;

namespace ssm {

// Creates the pools "SSMBYPOOL" and "SSMPARSEPOOL", the journal "SSMJournal", loads `vxpirt`
// with that journal and asks it for an optimizer object; 0, or -1 at the first step that yields
// nothing (what was made stays in the run model for sspReleaseRunPools). The optimizer flag is
// 1 exactly when the object exists.
int32_t sspCreateRunPools(SspRunModel& run, HostServices* services);

// Loads `kinbex` and makes the run's program object; 0, or 1 when either cannot be had (the
// extension is released again when the object cannot be made).
int32_t sspLoadProgramExecutor(SspRunModel& run, HostServices* services);

// Loads the compiled program from the item the host compiler wrote; 0 or the executor's status.
int32_t sspLoadProgram(SspRunModel& run, const ProgramItemAccess* store, void* item);

// The layouts "InputDataVariables" (input variables in row order, then the spacing symbol when
// the program uses "_ID_DELTA_") and "Parm1" (the named parameters, only when there are any).
// 0; -1 when a layout cannot be made; else the first failing placement's status.
int32_t sspListInputVariables(SspRunModel& run);

// Hands the buffers to the program (mode word as given); always 0.
int32_t sspProgramAttachBuffers(double* input, double* parameters, KinbexProgram* program,
                                int32_t mode);

// The result of one run of the program for one row.
struct SspRunOnceResult {
  int32_t stopped = 0;    // the program asked to stop: the caller ends the pass
  int32_t lookAgain = 0;  // the caller looks for missing model values again
};
// Runs the program once; the status of the run, the result words copied whatever it is.
int32_t sspProgramRunOnce(double* input, double* parameters, KinbexProgram* program, int32_t mode,
                          int32_t firstRow, SspRunOnceResult& result);

// Sets every value back to what the program loaded with; the status is always 0.
int32_t sspProgramReset(KinbexProgram* program);

// Releases the program object, the executor, the optimizer object and extension and the journal;
// harmless when nothing was made. The pools go with the step.
void sspReleaseRunPools(SspRunModel& run);

}  // namespace ssm
