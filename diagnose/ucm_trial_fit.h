// Fits of candidate UCMs for the diagnosis: the engine's maximum-likelihood estimation over the
// fit span, the components' estimates with their significance, the regression coefficients,
// the Schwarz criterion that compares candidates, and (for the chosen model) the forecast
// over the holdout with the session's statistic of fit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diagnose/ucm_candidate_model.h"
#include "diagnose/ucm_start_values.h"
#include "runtime/missing.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/optimizer_abi.h"

// The series a family fits: the dependent (n values; the last `holdout` of them are not fitted)
// on its own scale, the actual values the statistic of fit is taken against (n values), and
// one column of n values per regressor candidate (missing values already filled).
struct UcmTrialData {
  const double* y = nullptr;
  const double* actual = nullptr;
  int32_t n = 0;
  int32_t holdout = 0;
  std::vector<const double*> columns;
  int32_t fitLength() const { return n - holdout; }
};

// A variance estimate with its standard error and the p-value of the component's test on its
// final state (missing where there is none). A variance on its bound 0 (the engine's rule, a
// share of the largest variance) has no standard error, as the tables show it.
struct UcmTermEstimate {
  double variance = kRtMissing;
  double standardError = kRtMissing;
  double pValue = kRtMissing;
  bool onBound = false;
};

struct UcmCycleEstimate {
  double damping = kRtMissing;
  double period = kRtMissing;
  UcmTermEstimate variance;
};

struct UcmTrialFit {
  int32_t code = 0;        // the engine's status (0 success)
  bool converged = false;  // the search ended by a convergence criterion
  double schwarz = kRtMissing;
  int32_t paramCount = 0;
  UcmTermEstimate irregular, level, slope, season, autoreg;
  std::array<UcmCycleEstimate, kUcmDiagCycles> cycles{};
  double depLag = kRtMissing;
  double depLagStandardError = kRtMissing;
  // Per regressor of the model, in its order.
  std::vector<double> coefficients;
  std::vector<double> standardErrors;
  // With a forecast: the statistic of fit of the chosen code.
  int32_t forecastCode = 0;
  double statistic = kRtMissing;
  bool succeeded() const { return code == 0 && converged; }
};

// What a scored fit (fitAndScore, completePending; scoreLastFit, whose fit was evaluated, only
// the forecast; scoreKeptFit scores in full) makes beyond its search, its criterion and its
// estimates: the evaluation at the estimates of a profiled search (its 2k + 1
// gradient passes of second derivatives, the standard errors and the final-state tests), and the
// forecast with the statistic of fit. Left out, the search, the likelihood at the estimates and
// so the criterion and estimates are the same; the success is then the search's (an evaluation
// that could not be made no longer fails the fit), the standard errors and tests are missing,
// and without the forecast so is the statistic.
enum class UcmScoring {
  kFull,
  kNoEvaluation,   // the forecast and statistic, not the evaluation
  kCriterionOnly,  // neither
};

// Which regressor columns a model uses, in its order (indexes into UcmTrialData::columns).
using UcmColumnList = std::span<const int32_t>;

class UcmTrialFitter {
 public:
  // `pool` is emptied before each fit: what a fit leaves there lives until the next one. A fit
  // that is kept (keepNextFit) is made in `keepPool` instead (null: none is kept).
  // Pending fits (fitPending) are made in `pendingPool` (null: none are made).
  UcmTrialFitter(HostPool* pool, OptimizerObject* optimizer, const UcmTrialData& data,
                 HostPool* keepPool = nullptr, HostPool* pendingPool = nullptr);
  ~UcmTrialFitter();
  UcmTrialFitter(const UcmTrialFitter&) = delete;
  UcmTrialFitter& operator=(const UcmTrialFitter&) = delete;

  // Estimates the model over the fit span, the search starting from `start` where it gives a
  // value (null: the engine's start values). With `rough`, the standard errors are those of
  // forward second derivatives at the estimates where they are clearly definite (about half
  // the filter passes of central ones, good to a few digits: enough to test whether a
  // component differs from zero). 0 (the fit's own code is in out->code), or -991 when memory
  // fails.
  int32_t fit(const UcmCandidateModel& model, UcmColumnList columns, UcmTrialFit* out,
              const UcmStartValues* start = nullptr, bool rough = false);

  // The same, then the forecast over the whole series with the holdout as lead and the
  // statistic of fit of `statisticCode` (a FitStatisticCode): over the holdout against the
  // actual values when there is one, else over the fit span. Limits at 1 - alpha.
  int32_t fitAndScore(const UcmCandidateModel& model, UcmColumnList columns, int32_t statisticCode,
                      double alpha, UcmTrialFit* out, const UcmStartValues* start = nullptr);

  // Whether the last call was a fit (not scored) that succeeded: scoreLastFit can then score it
  // without estimating the model again. (Another fitter on the same pool empties it as well:
  // its fits end what this one keeps.)
  bool holdsLastFit() const { return last_ != nullptr; }

  // The forecast and statistic of fitAndScore for the model of the last fit, from its
  // estimates: what fitAndScore of the same model, columns and start on the same data gives
  // (the estimation is deterministic), without its search. The caller checks holdsLastFit and
  // that the model is the same; 0 or -991 as fitAndScore.
  int32_t scoreLastFit(int32_t statisticCode, double alpha, UcmTrialFit* out);

  // Makes the next call of fit in the keeping pool and keeps it there, past the fits after it,
  // until the next kept fit: scoreKeptFit can then score it. Nothing without a keeping pool.
  void keepNextFit() { keepNext_ = keepPool_ != nullptr; }
  bool holdsKeptFit() const { return kept_ != nullptr; }

  // What fitAndScore of the kept fit's model, columns and start on the same data gives, from
  // the kept estimates (a rough fit's evaluation at them made again with central second
  // derivatives: the search is the same), without its search. The kept fit is spent: 0 or
  // -991 as fitAndScore.
  int32_t scoreKeptFit(int32_t statisticCode, double alpha, UcmTrialFit* out);

  // The kept fit as fit gave it (null: none is kept): its Schwarz criterion is the one
  // scoreKeptFit gives, which comes from the likelihood at the estimates, not from their
  // second derivatives.
  const UcmTrialFit* keptFit() const;

  // A fit whose evaluation at the estimates (the second derivatives, standard errors and
  // final-state tests) and forecast wait until completePending asks for them, for a caller that
  // compares fits by their Schwarz criterion and keeps one: *out has the code, convergence,
  // Schwarz criterion and parameter count that fitAndScore of the same model, columns and
  // start gives (the search is the same, and the criterion comes from the likelihood at the
  // estimates), nothing else. The fit lives in the pending pool, past the other fits, until
  // dropPendingFits; *id names it (-1 when it failed: there is nothing to complete). 0 or -991.
  int32_t fitPending(const UcmCandidateModel& model, UcmColumnList columns, UcmTrialFit* out,
                     int32_t* id);
  bool makesPendingFits() const { return pendingPool_ != nullptr; }

  // What fitAndScore of pending fit `id`'s model, columns and start gives, from its estimates.
  // The fits that are not completed are spared their evaluation: 0 or -991 as fitAndScore.
  int32_t completePending(int32_t id, int32_t statisticCode, double alpha, UcmTrialFit* out);

  // Ends every pending fit (their pool emptied).
  void dropPendingFits();

  // What the scored fits make from now on (kFull until set), for a caller that reads no more.
  void setScoring(UcmScoring scoring) { scoring_ = scoring; }

  // The estimations made so far (fits, scored fits and pending fits).
  int32_t fitCount() const { return fits_; }

 private:
  struct Estimation;

  // What run does with a fit: keeps it for scoring (last or kept fit), scores it at once, or
  // holds it pending with its evaluation deferred.
  enum class After { kHold, kScore, kPend };
  int32_t run(const UcmCandidateModel& model, UcmColumnList columns, After after,
              int32_t statisticCode, double alpha, const UcmStartValues* start, bool rough,
              UcmTrialFit* out);
  int32_t score(Estimation& estimation, int32_t statisticCode, double alpha, UcmTrialFit* out);

  // The estimates read back into out, as a fit gives them: 0, or its code in out->code.
  void readBack(Estimation& estimation, UcmTrialFit* out) const;

  HostPool* pool_;
  OptimizerObject* optimizer_;
  const UcmTrialData& data_;
  HostPool* keepPool_;
  HostPool* pendingPool_;
  int32_t fits_ = 0;
  bool keepNext_ = false;
  UcmScoring scoring_ = UcmScoring::kFull;
  std::unique_ptr<Estimation> last_;  // the last fit, while its estimates live in the pool
  std::unique_ptr<Estimation> kept_;  // the kept fit, in the keeping pool
  std::vector<std::unique_ptr<Estimation>> pending_;  // the pending fits, in the pending pool
};

// The test of a component or coefficient: z = a / b (missing when either is missing or
// |b| <= |a| * 2^-53), p the chi-square(1) upper tail of z^2 (1 when z^2 is at most the
// smallest normal double). Verdict 0 when the test cannot be done, 1 significant (p <= alpha),
// 2 not significant; the p-value comes back in *p (missing when not done).
int32_t dgUcmComponentTest(double a, double b, double alpha, double* p = nullptr);

// The test of a variance: not significant (2) on its bound 0, where the normal approximation
// behind z does not hold and the curvature the engine could compute there depends on where its
// search stopped and on the data's units (whether it could be had at all decided whether an
// irregular or a cycle on its bound was kept); otherwise dgUcmComponentTest of the estimate
// and its standard error.
int32_t dgUcmVarianceTest(const UcmTermEstimate& estimate, double alpha);
