// The records a Bayesian run of the procedure shares between its stages: the step's sampler
// settings and output requests (read from the BAYES statement once per step), and one BY
// group's run (the model block handed to the sampler, the prior of every parameter record, the
// posterior and prior samples) as the posterior analysis, the predictive statistics and the
// plots read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct ProcedureContext;
struct LdvOutputSink;
struct ModelSetup;
struct LdvLikelihoodContext;

// What the posterior analysis prints and the plots draw, from the BAYES statement's
// STATISTICS= and DIAGNOSTICS= groups (flags 0 or 1).
struct BayesOutputOptions {
  int32_t plotFlags[2] = {0, 0};         // set by the plot group
  int32_t plotRequestFlags[2] = {0, 0};  // cleared under aggregation
  // STATISTICS=: 1 SUMMARY, 2 INTERVALS, 3 CORR, 4 COV, 5 PRIOR
  int32_t statistics[5] = {0, 0, 0, 0, 0};
  // DIAGNOSTICS=: 1 AUTOCORR, 2 ESS, 3 GELMAN, 4 GEWEKE, 5 HEIDELBERGER, 6 RAFTERY,
  // 7 MCERROR
  int32_t diagnostics[7] = {0, 0, 0, 0, 0, 0, 0};
  bool lagsGiven = false;
  std::vector<int32_t> lags;  // AUTOCORR(LAGS=)
  bool alphasGiven = false;
  std::vector<double> alphas;  // STATISTICS(ALPHA=)
  bool percentsGiven = false;
  std::vector<double> percents;   // STATISTICS(PERCENT=), as fractions
  bool automaticSummary = false;  // DIAGNOSTICS=AUTOMCMCSUM
  double gelmanAlpha = 0.05;      // GELMAN(ALPHA=)
};

// The step's Bayesian state, made by the BAYES statement's processing; `statement` is null in a
// step without a BAYES statement.
struct LdvBayesStep {
  const ProcStatement* statement = nullptr;
  BayesSettings settings{};
  BayesOutputOptions output;
  int32_t threadCount = 1;
  int32_t samplingCode = 0;  // SAMPLING=: 0 MULTIMETROPOLIS, 1 UNI-, 2 MODEL-, 3 MULTIHAMILTONIAN
  bool timing = false;       // SIMTIME
  const ProcWord* posteriorDataSet = nullptr;  // OUTPOST=
  const ProcWord* priorDataSet = nullptr;      // OUTPRIOR=
  const ProcWord* densityDataSet = nullptr;    // OUTDENSITY=: the prior density grids
  bool priorSampleWanted = false;              // a prior sample is drawn after the posterior
  bool active() const { return statement != nullptr; }
};

// A sample as the sampler delivers it, or as the prior sample is drawn: the rows and column
// names it owns, and the table view over them.
struct BayesSampleStore {
  std::vector<double> values;  // row-major
  std::vector<std::string> names;
  std::vector<const char*> namePointers;
  BayesSampleTable table{};
  // Points the view at the stored rows (after the rows or names changed).
  void bind(int32_t chains);
};

// One BY group's Bayesian run, from the priors on; what the stages after the sampler read.
struct LdvBayesRun {
  ProcedureContext* context = nullptr;
  const LdvBayesStep* step = nullptr;
  const LdvOutputSink* sink = nullptr;  // the step's output (null: nothing printed)
  BayesModelBlock* block = nullptr;     // priors, settings, the posterior sample
  // The group's settings as the sampler left them (its draws per thread and thinning), and the
  // output requests (the same records as block->settings and block->outputOptions).
  const BayesSettings* settings = nullptr;
  const BayesOutputOptions* output = nullptr;
  std::vector<::PriorRecord> priors;  // one per parameter record, in record order
  // The model and the group's fit: its likelihood context walks the group's observations
  // (copy it with ldvCopyObservationSource to evaluate the model at the draws).
  const ModelSetup* setup = nullptr;
  const LdvLikelihoodContext* likelihood = nullptr;
  const BayesSampleTable* posterior = nullptr;  // null when the sampler kept no draw
  const BayesSampleTable* prior = nullptr;      // null unless the prior sample was drawn
};

}  // namespace limdep
