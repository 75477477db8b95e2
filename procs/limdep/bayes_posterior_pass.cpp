// Stand-in for the posterior analysis until its tables are written: the sample data sets are
// the run's only output.
#include "procs/limdep/bayes_posterior_pass.h"

namespace limdep {

int32_t ldvRunPosteriorAnalysis(const LdvBayesRun&) { return 0; }

}  // namespace limdep
