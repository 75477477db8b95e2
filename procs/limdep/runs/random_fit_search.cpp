// The search of a random-parameters fit for its best maximum.
//
// At C = 0 the simulated likelihood of b + C'u is the likelihood of the model without random
// parameters, whatever the draws: the maximum over C is at least that model's maximum. With few
// subjects the draws also make maxima far from it (a large C whose few draws per subject land
// near each subject's own intercept), which a search from the start can reach and report as
// converged below the boundary. So the boundary's maximum (every Cholesky element held at 0) is
// found as well, and a higher one is the start of a refit; the sign patterns of the rows of C
// (random_sign_modes.h) are compared likewise.
//
// What the comparisons leave alone, and why:
// - Rows of C that a linear constraint (RESTRICT) reads: negating them or setting them to 0 can
//   break the constraint, and the constrained maximum of another pattern is a fit of its own,
//   not a change of variable. Such fits keep the maximum their search reached for those rows
//   (and the boundary is not compared). Patterns and a boundary outside the BOUNDS are not tried
//   either.
// - The restricted fits of the TEST statements: they start at the best maximum of the main fit,
//   which is where their own best maximum is in all but contrived tests, but are not compared
//   again (a mode search per test would multiply the work by the number of tests).
// - Models of two or more equations: a RANDOM statement takes one equation only (the model's
//   set-up refuses the others), so no joint-kernel fit has random parameters.
#include "procs/limdep/runs/random_fit_search.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/model/constraint_rows.h"
#include "procs/limdep/runs/random_sign_modes.h"

namespace limdep {
namespace {

constexpr int32_t kTechniqueNone = 1;  // the options record's code of TECHNIQUE=NONE

// The slots that a linear constraint row of the fit reads (the fit's own rows; a test's rows
// join only its restricted fits). Every slot when a row cannot be formed.
std::vector<bool> constrainedSlots(const ConstraintSources* sources, size_t n) {
  std::vector<bool> tied(n, false);
  if (sources == nullptr) return tied;
  const int32_t rows = sources->equalityCount() + sources->inequalityCount();
  std::vector<double> row(n, 0.0);
  for (int32_t r = 0; r < rows; ++r) {
    double rhs = 0;
    if (ldvConstraintRow(*sources, r, row.data(), &rhs) != 0) return std::vector<bool>(n, true);
    for (size_t k = 0; k < n; ++k) tied[k] = tied[k] || row[k] != 0;
  }
  return tied;
}

bool hasConstraintRows(const ConstraintSources* sources) {
  return sources != nullptr && sources->equalityCount() + sources->inequalityCount() > 0;
}

// The optimizer slots of the Cholesky elements, when C = 0 is a point of the fit: every element
// is free (not held at another value, read by no constraint) and 0 is within its bounds.
bool boundarySlots(const LdvLikelihoodContext& likelihood, const OptimizerFitSetup& fit,
                   const std::vector<bool>& tied, std::vector<size_t>& slots) {
  const auto* random = static_cast<const RandomFitState*>(likelihood.randomState);
  const std::vector<double>& values = *fit.values;
  slots.clear();
  if (random == nullptr || random->cholesky.empty()) return false;
  for (const ParameterRecord* p : random->cholesky) {
    if (p == nullptr) return false;
    const int32_t k = p->activeIndex;
    const bool active = k >= 0 && static_cast<size_t>(k) < values.size() &&
                        p->valuePointer == &values[static_cast<size_t>(k)];
    if (!active) {
      if (ldvParameterValue(p) != 0) return false;
      continue;
    }
    const auto slot = static_cast<size_t>(k);
    if (tied[slot] || fit.lower[slot] > 0 || fit.upper[slot] < 0) return false;
    slots.push_back(slot);
  }
  return !slots.empty();
}

// Differences below this are the rounding of a sum over the subjects and the optimizer's own
// stopping tolerance, not another maximum.
double roundingOf(double logLikelihood) { return 1e-7 * (1.0 + std::fabs(logLikelihood)); }

// A fit of the search: no convergence status is told (the fit that stands tells its own).
int32_t quietEstimate(ProcedureContext& context, OptimizerSession& session,
                      EstimationRequest& request, EstimationResult& result) {
  const bool quiet = context.quietFitStatus;
  context.quietFitStatus = true;
  const int32_t status = ldvEstimate(context, session, request, result);
  context.quietFitStatus = quiet;
  return status;
}

bool converged(int32_t status, const EstimationResult& fit) {
  return status == 0 && fit.fit.convergenceStatus == 0 && !std::isnan(fit.fit.logLikelihood);
}

}  // namespace

int32_t ldvFitRandomParameters(ProcedureContext& context, OptimizerSession& session,
                               EstimationRequest& request, LdvLikelihoodContext& likelihood,
                               const OptimizerKernelSet& boundaryKernels, EstimationResult& result,
                               RandomFitOutcome& outcome) {
  outcome = RandomFitOutcome{};
  std::vector<double>& values = *request.fit.values;
  const bool printsTables = context.printEnabled && request.fit.outputManager != nullptr &&
                            (context.optimizerDetailPrint || context.optimizerTablesAll);
  // The search's fits: the fit's own constraints, no tests, no optimizer tables.
  EstimationRequest search = request;
  search.tests.clear();
  if (!hasConstraintRows(request.fit.constraints)) search.fit.constraints = nullptr;
  if (printsTables) search.fit.outputManager = nullptr;
  const std::vector<bool> tied = constrainedSlots(search.fit.constraints, values.size());
  const std::vector<double> userStart = values;

  // The boundary's maximum, from the start with C = 0 held there.
  std::vector<size_t> slots;
  std::vector<double> boundaryEstimates;
  if (boundarySlots(likelihood, search.fit, tied, slots)) {
    EstimationRequest atBoundary = search;
    atBoundary.fit.kernels = boundaryKernels;
    for (size_t k : slots) {
      atBoundary.fit.lower[k] = atBoundary.fit.upper[k] = 0.0;
      values[k] = 0.0;
    }
    EstimationResult boundary;
    // A boundary fit that cannot be set up or run leaves the comparison out, not the fit.
    const int32_t status = quietEstimate(context, session, atBoundary, boundary);
    // A search that stops without an improving step still ends at a point of the boundary,
    // whose log L is as good a comparison (a bound below the boundary's maximum).
    const int32_t ending = boundary.fit.convergenceStatus;
    const double objective = status == 0 ? ldvRandomObjectiveAt(likelihood) : std::nan("");
    if ((ending == 0 || ending == 1) && !std::isnan(objective)) {
      outcome.boundaryCompared = true;
      outcome.boundaryLogLikelihood = -objective;
      boundaryEstimates = values;
    }
    values = userStart;
  }

  // The search from the user's start, which tells its status as any fit does, unless the fit
  // that stands runs again below anyway (for the tests or for its tables), which tells it then.
  const bool rerunFollows = printsTables || !request.tests.empty();
  int32_t status = rerunFollows ? quietEstimate(context, session, search, result)
                                : ldvEstimate(context, session, search, result);
  if (status != 0) return status;
  // METHOD=NONE asks for the likelihood at the start: there is no maximum to compare.
  if (result.fit.techniqueCode == kTechniqueNone) outcome.boundaryCompared = false;
  const bool mainConverged =
      converged(status, result) && result.fit.techniqueCode != kTechniqueNone;
  std::vector<double> reportedStart = userStart;  // the start of the fit that stands
  bool sessionHoldsReported = true;               // the server's state is that fit's
  // Refits from a start that the fit's estimates (kept in `values`) are compared with; one
  // is taken when it converges at least `floor` high.
  auto refitFrom = [&](const std::vector<double>& start, double floor, bool& taken) {
    const std::vector<double> estimates = values;
    values = start;
    EstimationResult refit;
    const int32_t s = quietEstimate(context, session, search, refit);
    taken = converged(s, refit) && refit.fit.logLikelihood >= floor;
    if (taken) {
      result = refit;
      reportedStart = start;
      sessionHoldsReported = true;
    } else {
      values = estimates;
      sessionHoldsReported = false;
    }
    return s;
  };
  for (int round = 0; round < 3 && mainConverged; ++round) {
    // The kernels read `values`: the comparison runs there and leaves the estimates behind.
    const std::vector<double> estimates = values;
    if (!ldvBetterRandomSignMode(likelihood, values, search.fit.lower, search.fit.upper, tied))
      break;
    const std::vector<double> start = values;
    values = estimates;
    bool taken = false;
    status = refitFrom(start, result.fit.logLikelihood, taken);
    if (status != 0) return status;
    if (!taken) break;
  }
  if (mainConverged && outcome.boundaryCompared) {
    const double boundary = outcome.boundaryLogLikelihood;
    if (boundary > result.fit.logLikelihood + roundingOf(boundary)) {
      bool taken = false;
      status = refitFrom(boundaryEstimates, boundary - roundingOf(boundary), taken);
      if (status != 0) return status;
      outcome.fromBoundary = taken;
    }
  }

  // The fit that stands is the session's last: rerun when a refit that was not taken ran after
  // it (from its estimates, where it stops at once), for its tables (from its start), and for
  // the tests (from its estimates, which start their restricted fits at the best maximum). A
  // search that did not converge runs again as it came, from the user's start.
  if (!sessionHoldsReported || rerunFollows) {
    if (!mainConverged)
      values = userStart;
    else if (printsTables && request.tests.empty())
      values = reportedStart;
    status = ldvEstimate(context, session, request, result);
    if (status != 0) return status;
  }
  if (outcome.boundaryCompared && converged(status, result)) {
    const double gain = result.fit.logLikelihood - outcome.boundaryLogLikelihood;
    if (gain < kRandomBoundaryGain) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3g", std::fmax(gain, 0.0));
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRandomVarianceAtBoundary, {text});
    }
  }
  return 0;
}

}  // namespace limdep
