// Estimation in the units of the data: the variances (and covariance factors) among the
// parameters are searched as multiples of the responses' scale (sspResponseScale), so that the
// optimizer meets the same problem whatever units the responses are given in. Both run paths use
// it around their optimizers and for the bounds of values read from a parameter data set; the
// filter is handed the same unit, in which it measures its tests of small variances and of the
// diffuse part.
#pragma once

#include <cstdint>
#include <vector>

#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/optimizer_abi.h"

namespace ssm {

struct SspContext;
struct SspRunModel;

// The power of the responses' unit that a parameter carries: a variance the square, a factor of
// a covariance matrix the unit itself, every other parameter (dampings, periods, coefficients,
// PARMS parameters) none.
enum : uint8_t { kSspUnitFree = 0, kSspUnitData = 1, kSspUnitDataSquared = 2 };
// The initial variance of a state whose mean starts at 0 (a TREND's NODIFFUSE): the square of
// the unit too, but of the size of the responses' level rather than of their disturbances (the
// state must cover the level itself), so measured by the responses' mean square.
enum : uint8_t { kSspUnitLevelSquared = 3 };

// The responses' variance: the mean over the `responses` series of each one's variance (about
// its mean, over its values that are not missing). `y` holds `count` values, series k % responses
// at position k. 0 when no series has two values.
double sspResponseVariance(const double* y, int64_t count, int32_t responses);

// The size of the responses' disturbances, the unit their variances are measured in: the mean
// over the series of the smaller of v_j, the series' variance, and d_j, the variance of its
// changes from one observation to the next (about their mean; pairs with a missing value are
// left out). Each is at least of the order of the largest disturbance variance of a model of the
// series (of a stationary one v_j, of a random walk plus noise d_j = var(eta) + 2 var(eps)), and
// the smaller is the closer: a series with a trend has v_j of the order of the trend's range
// squared, as far above its disturbances as the series is long, while d_j, free of the trend,
// stays with them. d_j counts only with at least two changes and when positive (a straight
// line's changes are all equal). 0 when no series has two values.
double sspResponseScale(const double* y, int64_t count, int32_t responses);
// The same of the responses less their least-squares fit on the regression coefficients'
// columns, `width` loadings per value of y (the columns of the diffuse vector; those zero at
// every value of a series, the diffuse states', do not count for it). v_j is then the residual
// variance of the series' fit on an intercept and its columns, d_j that of its changes' fit on
// an intercept and the columns' changes: a step or a trend that the regression explains is no
// part of the disturbances, and would otherwise set their scale by its own size (a step of
// 1e6 in a series of disturbances of 1e4 makes d_j 1e10, the variances' lower bound 1e2). A
// column constant where the series is taken, or a combination of the others, drops out. Values
// whose columns are missing are left out. A series that its columns fit exactly (up to rounding)
// has the spread 0. Bit for bit the one above
// when no column loads.
double sspResponseScale(const double* y, int64_t count, int32_t responses,
                        const double* regressionRows, int32_t width);

// The scale factor s of a group's estimation from the responses' scale v: 1 for data of
// ordinary scale (v from 1e-3 to 1e5), where the starting values (1) and the lower bound of the
// variances (kRtSqrtHalfEpsilonRounded) are those of the statements; outside, s = v, so that the
// optimizer sees disturbances of unit size. 1 when v is not a positive number.
double sspEstimationScale(double variance);

// The responses' mean square: the mean over the series of each one's mean of y^2 (over its values
// that are not missing). 0 when no series has a value.
double sspResponseMeanSquare(const double* y, int64_t count, int32_t responses);

// The responses' variance of the BY group being run (the observation record of the filter
// set-up).
double sspGroupResponseVariance(const SspContext& context);

// The scale factor of the BY group being run: sspEstimationScale of its sspResponseScale (less
// the fit on its regression columns once they are filled, with the columns that states of a
// fixed transition carry from their W= columns and state inputs, carried_regression.h; unless
// a parameter moves the observation side), on either path; for a group that estimates a
// kSspUnitLevelSquared parameter (a
// TREND's NODIFFUSE) its sspResponseScale itself, inside the band of ordinary scale too. The
// optimizer's coordinates, the bounds of values read from a parameter data set and the filter's
// unit all take it from here.
double sspGroupEstimationScale(const SspContext& context);
double sspGroupEstimationScale(const SspRunModel& run);
// The factor of the kSspUnitLevelSquared parameters of the BY group being run: its responses'
// mean square, in every unit (1 when not a positive number).
double sspGroupLevelScale(const SspContext& context);

// P* of a state that a diffuse column alone loads takes no part in the diffuse likelihood (the
// column's flat prior absorbs it); the models give such states a P* of 1, a number of data of
// ordinary scale, beside which the variances of data in small units vanish in the filter's sums.
// Moves those diagonals (of states whose P* row is otherwise zero) from the variance unit
// *current (0 counts as 1) to `unit` and records it there. `initialCov` is packed of order a,
// `diffuseLoading` a by b.
void sspRescaleDiffuseStarts(double* initialCov, const double* diffuseLoading, int32_t a, int32_t b,
                             double unit, double* current);

// The factors d_j = s^(unit_j / 2) of n parameters (all 1 without units); `level` for the
// kSspUnitLevelSquared ones (s when `level` is not a positive number).
std::vector<double> sspParmUnitFactors(int32_t n, const uint8_t* units, double scale,
                                       double level = 0.0);

// The search coordinates of one optimization: theta_j = d_j x_j with d_j = s^(unit_j / 2). The
// starting values and bounds that the statements give a variance (1 and
// kRtSqrtHalfEpsilonRounded) are those of data of ordinary scale: they are the coordinates' own,
// so that the model starts at d_j and stays above d_j kRtSqrtHalfEpsilonRounded. Starting values
// read from a data set are the model's and are divided by d_j. A kSspUnitLevelSquared parameter
// has d_j = `level` (the responses' mean square) with the statements' starts, so that it starts
// at that size and the search measures it there; with starts read from a data set d_j = s, as
// for a variance. Inactive (every d_j = 1) the optimizer works on the model's own arrays. Install
// it on the optimizer, run, then call finish().
class SspScaledSearch {
 public:
  enum class Starts { kStatements, kDataUnits };
  SspScaledSearch(int32_t n, double* model, const double* lower, const double* upper,
                  const uint8_t* units, double scale, Starts starts, double level = 0.0);
  SspScaledSearch(const SspScaledSearch&) = delete;
  SspScaledSearch& operator=(const SspScaledSearch&) = delete;

  bool active() const { return active_; }
  double* coordinates() { return active_ ? x_.data() : model_; }
  const double* lower() const { return active_ ? lower_.data() : lowerModel_; }
  const double* upper() const { return active_ ? upper_.data() : upperModel_; }
  // The factors d_j (null when inactive).
  const double* units() const { return active_ ? d_.data() : nullptr; }

  // The model's values at search coordinates x.
  void toModel(const double* x);
  // A gradient by the model's parameters turned into one by the coordinates (times d), and back.
  void gradientToSearch(double* g) const;
  void gradientToModel(double* g) const;
  // A packed covariance of the coordinates into one of the parameters (D C D), a packed matrix of
  // second derivatives by the coordinates into one by the parameters (D^-1 H D^-1).
  void covarianceToModel(double* packed) const;
  void hessianToModel(double* packed) const;

  // The `vxpirt` problem: coordinates and bounds into the options, the callbacks wrapped so that
  // they write the model's values before they run and hand back gradients by the coordinates
  // (the iteration callback sees the model's gradient). The options' context must be set.
  void install(OptimizerOptions& options, OptimizerCallbacks& callbacks);
  // The `vxdoltan` objective and its context: the wrapped callback of `inner` with `context`
  // (when inactive, `inner` and `context` themselves).
  DoltanObjective wrap(DoltanObjective inner, void* context);
  void* wrappedContext() { return active_ ? this : innerContext_; }

  // After the run: the model's values at the optimizer's coordinates.
  void finish();

 private:
  static int32_t value(OptimizerObject* optimizer);
  static int32_t valueGrad(OptimizerObject* optimizer);
  static int32_t iteration(OptimizerObject* optimizer);
  static int32_t objective(void* self, const double* x, double* f, double* g);
  int32_t callInner(OptimizerObject* optimizer, int32_t (*call)(OptimizerObject*));

  int32_t n_;
  double* model_;
  const double* lowerModel_;
  const double* upperModel_;
  bool active_ = false;
  std::vector<double> d_, x_, lower_, upper_;
  OptimizerCallbacks inner_{};
  void* innerContext_ = nullptr;
  DoltanObjective innerObjective_ = nullptr;
};

}  // namespace ssm
