// The response step of a stored-model run's system build: the rows of the states that stand
// for a response. A response kept in the state holds its systematic part for the next time
// point; the first lag state of a lagged response (DEPLAG) holds the value its lags are built
// from. Their transition, covariance, cross-block and state-input rows follow the response's
// loading at the next time point, so every build rewrites them, after the elements, trends and
// irregulars.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_build_target.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_response_time_rows.h"

namespace ssm {

// Status of a build that met a missing lag coefficient.
inline constexpr int32_t kSspResponseRowsMissingLag = 1;

// What the response rows read besides the model and the target, and where a failure is noted.
struct SspResponseRowInputs {
  const SspResponseTimeRows* time = nullptr;
  int32_t signalStates = 0;        // t0 (the layout's signalStates)
  int32_t crossTermCount = 0;      // the layout's cross terms
  int32_t signalCrossColumns = 0;  // Rc: the leading cross-block columns of the signal states
  // Per response: its regression column count and first regression column in the cross block
  // (null without regression columns).
  const int32_t* regressionCounts = nullptr;
  const int32_t* firstRegressions = nullptr;
  // Per response: its first diffuse column, where its first lag state's column is (null without
  // lagged responses); and whether the equations' pre-sample terms enter at their first time
  // rows, as in a run from the start of the data (a run resumed from a saved state is past them).
  const int32_t* firstLagColumns = nullptr;
  int32_t presampleTerms = 0;
  // The time rows of the data before the run's first (a scoring run resumed within the first
  // observations): term k then enters at the run's time row k - presampleRowsBefore.
  int32_t presampleRowsBefore = 0;
  // The current value of a lag coefficient given by a program symbol.
  SspItemProgramHooks program;
  double* work = nullptr;  // 2 t0 doubles
  // Written when a lag coefficient is missing: its symbol and the response whose row it is.
  const SspExeSymbol* missingSymbol = nullptr;
  int32_t missingResponse = -1;
};

// The rows of every state that stands for a response, for the transition from time row
// step.t to step.t + 1 (the loadings of row t + 1 are read). After the last time point there is
// no next row to load: the rows keep the values of the build before. 0, or
// kSspResponseRowsMissingLag when a lag coefficient read from a program symbol holds the
// missing marker: the model's missing-value counter (groupCounters[0]) is raised by one, the
// symbol noted in `in`, and the build ends there (rows written before stay).
int32_t sspRunResponseRows(SspModelPart& model, const SspRunBuildTarget& target,
                           const SspRunBuildStep& step, SspResponseRowInputs& in);

// The states that stand for responses, in the order the build writes their rows (which is the
// order their covariances with each other are formed in), and the response each stands for:
// at most 2 R of them into `states` and `responses`. Returns their count.
int32_t sspRunStandingStates(const SspModelPart& model, int32_t stateDim, int32_t* states,
                             int32_t* responses);

}  // namespace ssm
