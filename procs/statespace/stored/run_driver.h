// The run drivers of the stored-model and scoring paths. The stored-model driver hands the
// compiled program to the program executor, copies the parsed model into a run model, lays the
// state space out once and then, BY group by BY group, loads and checks the data, evaluates the
// model elements, estimates the parameters (or evaluates the model at fixed values), writes the
// tables and output data sets and, with a scoring store, stores the model once and every group's
// end state. The scoring driver reads such a store and filters, smooths and forecasts new data
// with the stored model, without estimating.
//
// The stages that belong to the system builder, the filter engine, the optimizer and the output
// writers of the stored-model path are reached through SspRunDriverStages, so that the drivers
// run (and are tested) as far as those stages are bound; an unbound stage fails its BY group
// with kSspStageNotBound and a message naming the stage, never a crash.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_response_stats.h"
#include "procs/statespace/stored/run_time_ids.h"
#include "procs/statespace/stored/scoring_records.h"
#include "procs/statespace/stored/scoring_store.h"
#include "procs/statespace/stored/stored_window.h"

namespace ssm {

// The status of a BY group whose stage is not bound in this build.
inline constexpr int32_t kSspStageNotBound = 1017;

// Everything a run driver keeps for the length of one call besides the procedure context: the
// run model, the layout and its inputs, the current group's time IDs, BY values and response
// statistics, the scoring store and the driver's own words.
struct SspRunDriver {
  SspRunModel run{};
  SspLayoutInputs layoutInputs{};
  SspLayoutResponse* layoutResponses = nullptr;
  SspLayoutIrregular* layoutIrregulars = nullptr;
  SspRunLayout layout{};
  SspRunTimeIds timeIds{};
  FilterObsLayout obsLayout{};  // the filter's sample layout of the group's time points
  SspRunResponseStats* responseStats = nullptr;  // one per response (parse pool)
  SspByScoreHeader byHeader{};
  SspByValue* byValues = nullptr;  // one per BY variable (parse pool); texts from the BY pool
  SspScoreStore store{};
  ItemStoreService* items = nullptr;  // `vxmarrow`, loaded once per call
  KinbexSymbol* zeroSymbol = nullptr;  // the program's zero symbol, when the model has one
  int32_t scoring = 0;                // the scoring driver runs
  int32_t needSmoothing = 0;
  int32_t windowLength = 0;  // the requested stored window; a group may lower it for later ones
  SspWindowSize window{};
  int32_t continuation = 0;  // the scoring group's continuation flag
  // The scoring group's time rows of the data before its stored state while pre-sample terms
  // of lagged equations are pending there (sspPresampleRowsBefore), else kSspNoPendingTerms.
  int32_t presampleRowsBefore = -1;
  // The scoring group's stored filter state as it was loaded (BY pool), for the state data
  // set's pass after the scoring run has moved the header's state on.
  SspFilterState stateOutStart{};
  const char* failedStep = nullptr;  // the set-up step that failed
  // The hooks of the final and scoring runs: the stages' own, or those their engine set-up
  // bound for the run; and the bound stages' record of the run (parse pool).
  SspRunPassHooks passHooks{};
  void* stageState = nullptr;
  int32_t groupCount = 0;
  int32_t analysedCount = 0;
};

// The stages of other parts of the stored-model path. Each takes the context and the driver;
// 0 is success. A null entry that the group needs fails it with kSspStageNotBound.
struct SspRunDriverStages {
  // The filter engine of the BY group over the run model: callback tables, filter data and
  // run record (message 92 on failure).
  int32_t (*engineSetup)(SspContext& context, SspRunDriver& driver) = nullptr;
  // The system for time index t and spacing h (initial build when `initial` is 1).
  int32_t (*buildSystem)(SspContext& context, SspRunDriver& driver, int32_t t, double h,
                         int32_t initial) = nullptr;
  // One filter pass at the current parameters (the evaluation at fixed parameters).
  int32_t (*evalOnce)(SspContext& context, SspRunDriver& driver) = nullptr;
  // The hooks of the final filter and smoother runs (program, builder, range filters).
  SspRunPassHooks passHooks{};
  // The regression estimate tables (the run's regression layout comes with them).
  int32_t (*regressionEstimates)(SspContext& context, SspRunDriver& driver) = nullptr;
  // Output writers of the Results group; a null writer writes nothing.
  void (*smoothedResponse)(SspContext& context, SspRunDriver& driver) = nullptr;
  void (*components)(SspContext& context, SspRunDriver& driver) = nullptr;
  void (*aggregateResponse)(SspContext& context, SspRunDriver& driver, int32_t response) = nullptr;
  // The OUT= data set: created once in the set-up, its rows per group.
  int32_t (*createOutData)(SspContext& context, SspRunDriver& driver) = nullptr;
  int32_t (*writeOutRows)(SspContext& context, SspRunDriver& driver) = nullptr;
  // The state data set of the OUTPUT statement.
  int32_t (*stateOutPass)(SspContext& context, SspRunDriver& driver) = nullptr;
};

// The stages bound to the routines this build has.
SspRunDriverStages sspDefaultDriverStages();

// The scoring run over the store the context opened: 0, or the first non-zero status of a BY
// group; 1016 when the run could not be set up; -1 when the zero symbol could be neither found
// nor created.
int32_t sspRunScoring(SspContext& context);
int32_t sspRunScoringWith(SspContext& context, const SspRunDriverStages& stages);

// The layout inputs of the run from the context's assembled model (arrays from `pool`): 0, or
// -1 when the pool refuses memory.
int32_t sspLayoutInputsFromContext(const SspContext& context, HostPool* pool,
                                   SspRunDriver& driver);

// The BY values of the group that starts at `firstRow` (texts from `pool`): 0, or -1.
int32_t sspCurrentByValues(const SspContext& context, int64_t firstRow, HostPool* pool,
                           SspByValue* values);

// The per-response statistics of ResponseInfo from the evaluated observations and the data
// block's missing counts.
void sspFillResponseStats(const SspRunModel& run, SspRunResponseStats* stats);

}  // namespace ssm
