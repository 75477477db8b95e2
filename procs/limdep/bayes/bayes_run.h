// The Bayesian run of one BY group after its maximum likelihood fit: the priors, the sampler
// hand-off with one copy of the run state per sampler thread, the sample data sets, the prior
// sample and the posterior analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/bayes/run_records.h"
#include "procs/limdep/bayes/sample_data_sets.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/output_data_sets.h"

namespace limdep {

struct ProcedureContext;

// The step's Bayesian state across its BY groups.
struct BayesStepRun {
  LdvBayesStep step;
  BayesSampleDataSet posterior, prior;
  BayesSampleDataSet density;  // the prior density grid of every parameter, 100 rows each
};

struct BayesGroupInput {
  ModelSetup* setup = nullptr;
  const GroupFitOutputs* fit = nullptr;  // the group's maximum likelihood fit
  const LdvOutputSink* sink = nullptr;   // the step's output (null: nothing printed)
  int64_t groupFirstRow = 0;             // the BY group's first input row (its BY values)
  // The step's output manager, printing or not (null: no output system): the predictive
  // statistics are published on it under NOPRINT too.
  const LdvOutputSink* output = nullptr;
};

// The parameters per sampling block of the per-equation layout: the non-fixed parameters of
// each equation, in equation order, then the shared (cross-equation) ones.
std::vector<int32_t> bayEquationBlockSizes(const ModelSetup& setup,
                                           const std::vector<::PriorRecord>& priors);

// Says that the group's model cannot be sampled (an error; the group keeps its fit).
void bayRefuseGroup(ProcedureContext& context);

// Samples the group's posterior. 0; 1 when the group's run ended after a message; or the
// procedure status the step is to end with.
int32_t bayRunSampler(ProcedureContext& context, BayesStepRun& run, const BayesGroupInput& input);

}  // namespace limdep
