// Maximum-likelihood estimation of a UCM: the model built over the fit span, its free values
// handed to the optimizer (the scale profiled out of the likelihood when the model allows it,
// with one retry without profiling when a profiled search goes wrong), the estimates written
// back into a copy of the description, and the covariance of the estimates on the model's own
// scale from the second derivatives of the likelihood at the estimates.
#pragma once

#include <cstdint>

#include "engines/ucm/final_state_tests.h"
#include "engines/ucm/optimizer_handoff.h"
#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_description.h"
#include "runtime/missing.h"

struct UcmEstimates {
  UcmOptimizerRun run;  // the search that gave the estimates
  int32_t profiled;     // the scale was profiled out of the search
  double scale;         // the profiled scale's estimate (missing when not profiled)
  // The estimated parameters on the model's scale (variances absolute), in the order of the
  // final model's free values: descriptor, estimate, standard error, packed covariance.
  int32_t paramCount;
  const ParamDescriptor* info;
  double* estimates;
  double* standardErrors;
  // The values the search started from, on the same scale and in the same order as the
  // estimates: variances as absolute variances (not the optimizer's log coordinates), damping
  // factors and periods as themselves. Missing throughout when the caller gave the optimizer's
  // start coordinates itself (they have no description value to report).
  double* startValues;
  double* covariance;
  // 1 for a variance estimated on its lower bound 0 (negligible beside the largest estimated
  // variance): the search converged there, and a t test of it means nothing.
  uint8_t* onBound;
  int32_t rankDeficiency;  // singular directions of the information matrix
  double maxGradient;      // largest gradient component with respect to the model values
  // The likelihood at the estimates and the information criteria (effective observations
  // e = used observations less the diffuse elements).
  double logLikelihood;
  int32_t observations;
  int32_t diffuseCount;         // the identified ones
  int32_t unidentifiedDiffuse;  // combinations of the others, not counted
  int32_t effective;
  double aic, aicc, bic, hqic, caic;
  // The likelihood of the observations up to the collapse of the diffuse elements (their log
  // determinant terms and quadratic forms, no 2 pi constant), and the quadratic-form total of
  // the prediction errors over their variances, the diffuse effects taken out.
  double diffuseLogLikelihood;
  double quadraticFormTotal;
  // With the description's marginal-likelihood word: the marginal log likelihood (the diffuse
  // one plus half the log determinant of the cross products of the diffuse elements' design
  // rows), its criteria, and the two log determinants behind it (of the diffuse information S
  // and of those cross products); missing otherwise.
  double marginalLogLikelihood;
  double marginalAic, marginalAicc, marginalBic, marginalHqic, marginalCaic;
  double logDetDiffuseInformation;
  double logDetDiffuseCrossProducts;
  UcmDescription* fitted;     // the description with the estimates as its given values
  UcmStateSpace* finalModel;  // the model at the estimates, scale not profiled
  // The components' significance from the final filtered state at the estimates.
  UcmFinalStateTests componentTests;
  // The further pass of the search that gave the estimates (its request flag clear when it was
  // not asked for), in that search's coordinates.
  const UcmFurtherPass* furtherPass;
  // 1 when the evaluation at the estimates was deferred (the request's deferEvaluation, a
  // profiled search): the standard errors are missing and there is no covariance, component
  // test or marginal likelihood until ucmEstimateCentral makes them.
  int32_t evaluationPending;
};

// Whether a parameter kind is a variance.
bool ucmIsVarianceKind(int32_t kind);

// The variances among the k estimates that lie on their lower bound 0: below 1e-6 of the
// largest estimated variance. Writes 1 or 0 per estimate into `out`.
void ucmVariancesOnBound(int32_t k, const ParamDescriptor* info, const double* estimates,
                         uint8_t* out);

// What a caller may ask of an estimation beyond the fit.
struct UcmEstimateRequest {
  // Run the further optimization pass (the optimizer service `vxdoltan`) before and after the
  // search; nothing in the model description asks for it yet.
  int32_t furtherPass;
  // Leave the evaluation at the estimates of a profiled search (its second derivatives, the
  // covariance, the component tests and the marginal likelihood) to ucmEstimateCentral: a
  // caller that compares fits by their criteria pays it only for the fit it keeps.
  int32_t deferEvaluation;
};

// Estimates the free values of `description` over the span. `optimizer` comes from the host's
// optimization service; `options` are the caller's (null: the engine's defaults). Everything is
// allocated from `pool`. Returns 0; kUcmNoMemory; a build status; 352 when the diffuse elements
// outnumber the usable observations; or the optimizer's status when the search failed (the
// statuses -5, -8 and -9 still give estimates: the caller warns with out->run.status).
int32_t ucmEstimate(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                    OptimizerObject* optimizer, const OptimizerOptions* options, UcmEstimates* out);
// The same with the caller's further requests.
int32_t ucmEstimate(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                    OptimizerObject* optimizer, const OptimizerOptions* options,
                    const UcmEstimateRequest& request, UcmEstimates* out);

// The estimates of ucmEstimate with forward second derivatives (the options' flag
// kOptimizerFlagForwardSecondDerivatives) made what ucmEstimate without the flag gives: the
// search does not depend on the flag, so only the evaluation at the estimates is made again
// with central differences (a profiled fit's; an unprofiled search forms central ones itself).
// `description` is the one estimated; e's search results stay, the rest is allocated from
// `pool`. Returns 0 or a status of ucmEstimate. The same completes an estimation whose
// evaluation was deferred (e->evaluationPending): what ucmEstimate without the request gives.
int32_t ucmEstimateCentral(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                           OptimizerObject* optimizer, UcmEstimates* e);

// Writes the model values of `model` into the description's component values (variances
// multiplied by `scale`, the profiled scale, or 1), stationary-form variances reported as
// marginal ones.
void ucmStoreModelValues(const WorkModel& model, double scale, uv_ucm& description);

// The factor that carries model value i of `model` to its reported estimate: 1 - rho^2 for a
// variance the build carries in stationary form (divided by 1 - rho^2), else 1.
double ucmReportedFactor(const WorkModel& model, int32_t i);

// The random-walk variances of the random inputs (times `scale`) into the description: each
// group's variance goes to every input of the group (the random inputs follow the fixed ones,
// groups in order over them); then those of the random spline regressors and the random spline
// seasons.
void ucmStoreRandomInputVariances(const UcmRegressionDesign& design, const WorkModel& model,
                                  double scale, uv_ucm& description);

// Information criteria of a log likelihood L with k parameters and e effective observations.
struct UcmCriteria {
  double aic, aicc, bic, hqic, caic;
};
UcmCriteria ucmInformationCriteria(double logLikelihood, int32_t k, int32_t effective);

// P (packed m) = the information in coordinates C (packed m) carried to the model values:
// D(v_i) D(v_j) C(i, j), with g_i S(v_i) added on the diagonal when a gradient is given (D and S
// the first and second derivatives of the forward transform at the model value). Returns the
// largest gradient component with respect to the model values (missing without a gradient).
double ucmTransformInformation(int32_t m, const double* theta, const double* C, const double* g,
                               const ParamTransform* transforms, double* P);

// The standard error of estimate i as the tables show it: none for a variance on its bound 0.
// The information there is taken through the log coordinate of the search, whose derivative
// 1/(2v) is unbounded at v = 0, so the value depended on where the search stopped and on the
// data's units (the lynx series' irregular: 1368, 0.00066 and 8.7e9 at the scales 1, 1e-3 and
// 1e3, where a unit-free value would scale as the square of the unit), and the normal
// approximation behind it does not hold at a bound. The bound is relative to the largest
// variance, so the rule is unit free. (The covariance holds such a variance on its bound, out of
// the information matrix, so the estimates' own standardErrors have none for it either.)
inline double ucmShownStandardError(const UcmEstimates& e, int32_t i) {
  return e.onBound != nullptr && e.onBound[i] != 0 ? kRtMissing : e.standardErrors[i];
}

inline constexpr int32_t kUcmMoreDiffuseThanObservations = 352;
inline constexpr int32_t kUcmInversionFailed = 101;
