// The responses' variance, the scale factor of a group's estimation and the search in scaled
// coordinates with its optimizer callbacks.
#include "procs/statespace/estimation/parameter_scaling.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/run_observations.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_sweep.h"

namespace ssm {
namespace {

// The band of the responses' variance in which the statements' starting values and bounds are
// used as they stand. Below it the variances' lower bound would no longer be negligible beside
// the data's (a series in millions has variances near 1e-8); above it the search from variances
// of 1 no longer reaches the maximum within its limits (the Nile flow in thousands).
constexpr double kOrdinaryVarianceLow = 1e-3;
constexpr double kOrdinaryVarianceHigh = 1e5;

int64_t packedAt(int32_t i, int32_t j) { return int64_t{i} * (i + 1) / 2 + j; }

// The variance about their mean of the values f(k) for which `take(k)` holds, k = first, first +
// step, ... below count, with the count of values; two passes (the mean, then the squares about
// it), so that data far from 0 lose no digits.
template <typename Take, typename Value>
std::pair<double, int64_t> stridedVariance(int64_t first, int64_t step, int64_t count, Take take,
                                           Value f) {
  double sum = 0.0;
  int64_t m = 0;
  for (int64_t k = first; k < count; k += step)
    if (take(k)) {
      sum += f(k);
      ++m;
    }
  if (m < 2) return {0.0, m};
  const double mean = sum / static_cast<double>(m);
  double squares = 0.0;
  for (int64_t k = first; k < count; k += step)
    if (take(k)) squares += (f(k) - mean) * (f(k) - mean);
  return {squares / static_cast<double>(m), m};
}

bool present(const double* y, int64_t k) { return !rtIsMissing(y[k]) && std::isfinite(y[k]); }

// The regression columns of the observation values: `width` loadings per value (the
// columns of the diffuse vector), of which the columns of the regression coefficients are those
// not zero at some value; null (width 0) without regression columns.
struct RegressionRows {
  const double* rows = nullptr;
  int32_t width = 0;
  double at(int64_t k, int32_t column) const { return rows[k * width + column]; }
};

// The regression columns that load series j (values j, j + step, ...) somewhere.
std::vector<int32_t> loadedColumns(const RegressionRows& x, int64_t first, int64_t step,
                                   int64_t count) {
  std::vector<int32_t> columns;
  if (x.rows == nullptr || x.width <= 0) return columns;
  for (int32_t c = 0; c < x.width; ++c)
    for (int64_t k = first; k < count; k += step)
      if (x.at(k, c) != 0.0) {
        columns.push_back(c);
        break;
      }
  return columns;
}

// The mean square about their least-squares fit on an intercept and the q columns g(k, c) of the
// values f(k) for which `take(k)` holds, k = first, first + step, ... below count, with the count
// of values: the residual of the sweep of the centred cross products of the columns and f on the
// columns (Goodnight's sweep, ssnSweepPivots, the largest pivot first). A column that is
// constant where taken, or whose centred sum of squares the columns swept before it leave below
// kRtSqrtHalfEpsilonRounded of itself, drops out (its coefficient is not determined by the data).
// 0 when the columns explain the values up to rounding.
template <typename Take, typename Value, typename Column>
std::pair<double, int64_t> stridedResidualVariance(int64_t first, int64_t step, int64_t count,
                                                   Take take, Value f, int32_t q, Column g) {
  const int32_t n = q + 1;
  // Column n - 1 is f; the others are g(k, 0 .. q - 1).
  const auto value = [&](int64_t k, int32_t c) { return c == q ? f(k) : g(k, c); };
  std::vector<double> mean(static_cast<size_t>(n), 0.0), raw(static_cast<size_t>(n), 0.0);
  int64_t m = 0;
  for (int64_t k = first; k < count; k += step)
    if (take(k)) {
      for (int32_t c = 0; c < n; ++c) mean[static_cast<size_t>(c)] += value(k, c);
      ++m;
    }
  if (m < 2) return {0.0, m};
  for (double& v : mean) v /= static_cast<double>(m);
  std::vector<double> cross(static_cast<size_t>(packedAt(n, 0)), 0.0);
  for (int64_t k = first; k < count; k += step) {
    if (!take(k)) continue;
    for (int32_t i = 0; i < n; ++i) {
      const double vi = value(k, i);
      raw[static_cast<size_t>(i)] += vi * vi;
      for (int32_t j = 0; j <= i; ++j)
        cross[static_cast<size_t>(packedAt(i, j))] +=
            (vi - mean[static_cast<size_t>(i)]) * (value(k, j) - mean[static_cast<size_t>(j)]);
    }
  }
  std::vector<char> flags(static_cast<size_t>(n), '0');
  // A constant column is one with the intercept, and is never a pivot. Its centred values are
  // those of the rounding of its mean, each at most about m eps of the column's size, so that
  // its centred sum of squares is at most (m eps)^2 of its plain one.
  const double rounding = static_cast<double>(m) * kRtFiveHalfEpsilonRounded;
  for (int32_t c = 0; c < q; ++c)
    if (!(cross[static_cast<size_t>(packedAt(c, c))] >
          rounding * rounding * raw[static_cast<size_t>(c)]))
      flags[static_cast<size_t>(c)] = 'c';
  std::vector<double> references(static_cast<size_t>(n)), work(static_cast<size_t>(n));
  SsnSweepOptions sweep;
  sweep.order = SsnSweepOrder::kBySize;
  sweep.tolerance = kRtSqrtHalfEpsilonRounded;
  sweep.references = SsnSweepReferences::kSave;
  sweep.referenceDiagonals = references.data();
  const double total = cross[static_cast<size_t>(packedAt(q, q))];
  if (q > 0) ssnSweepPivots(cross.data(), n, 0, q - 1, flags.data(), work.data(), sweep);
  const double residual = cross[static_cast<size_t>(packedAt(q, q))];
  // The residual sum of squares is the difference of sums of the size of f's: of those, m eps
  // is rounding. Below it the columns explain f exactly, and f has no spread of its own.
  if (!(residual > rounding * total)) return {0.0, m};
  return {residual / static_cast<double>(m), m};
}

// Series j's variance, and (with `changes`) the smaller of it and its changes' variance. With
// regression columns that load the series, each is that of the series less its least-squares
// fit on them (the changes' of the changes less their fit on the columns' changes): what the
// regression explains, a step or a trend of the series, is no part of its disturbances.
std::pair<double, int64_t> seriesSpread(const double* y, int64_t count, int32_t responses,
                                        int32_t j, bool changes, const RegressionRows& x) {
  const std::vector<int32_t> columns = loadedColumns(x, j, responses, count);
  const int32_t q = static_cast<int32_t>(columns.size());
  const auto regressor = [&](int64_t k, int32_t c) {
    return x.at(k, columns[static_cast<size_t>(c)]);
  };
  const auto regressorsPresent = [&](int64_t k) {
    for (int32_t c = 0; c < q; ++c)
      if (rtIsMissing(regressor(k, c)) || !std::isfinite(regressor(k, c))) return false;
    return true;
  };
  const auto value = [&](int64_t k) { return present(y, k) && regressorsPresent(k); };
  const auto level = [&](int64_t k) { return y[k]; };
  const auto [variance, m] =
      q == 0 ? stridedVariance(j, responses, count, value, level)
             : stridedResidualVariance(j, responses, count, value, level, q, regressor);
  if (!changes || m < 2) return {variance, m};
  // The change into position k from the one a time point before.
  const auto paired = [&](int64_t k) { return value(k) && value(k - responses); };
  const auto change = [&](int64_t k) { return y[k] - y[k - responses]; };
  const auto regressorChange = [&](int64_t k, int32_t c) {
    return regressor(k, c) - regressor(k - responses, c);
  };
  const auto [changeVariance, pairs] =
      q == 0 ? stridedVariance(j + int64_t{responses}, responses, count, paired, change)
             : stridedResidualVariance(j + int64_t{responses}, responses, count, paired, change, q,
                                       regressorChange);
  if (pairs >= 2 && changeVariance > 0.0 && changeVariance < variance) return {changeVariance, m};
  return {variance, m};
}

double meanSpread(const double* y, int64_t count, int32_t responses, bool changes,
                  const RegressionRows& x = {}) {
  if (y == nullptr || count <= 0 || responses <= 0) return 0.0;
  double total = 0.0;
  int32_t series = 0;
  for (int32_t j = 0; j < responses; ++j) {
    const auto [spread, m] = seriesSpread(y, count, responses, j, changes, x);
    if (m < 2) continue;
    total += spread;
    ++series;
  }
  return series > 0 ? total / series : 0.0;
}

}  // namespace

double sspResponseVariance(const double* y, int64_t count, int32_t responses) {
  return meanSpread(y, count, responses, false);
}

double sspResponseScale(const double* y, int64_t count, int32_t responses) {
  return meanSpread(y, count, responses, true);
}

double sspResponseScale(const double* y, int64_t count, int32_t responses,
                        const double* regressionRows, int32_t width) {
  return meanSpread(y, count, responses, true, RegressionRows{regressionRows, width});
}

double sspResponseMeanSquare(const double* y, int64_t count, int32_t responses) {
  if (y == nullptr || count <= 0 || responses <= 0) return 0.0;
  double total = 0.0;
  int32_t series = 0;
  for (int32_t j = 0; j < responses; ++j) {
    double sum = 0.0;
    int64_t m = 0;
    for (int64_t k = j; k < count; k += responses)
      if (present(y, k)) {
        sum += y[k] * y[k];
        ++m;
      }
    if (m < 1) continue;
    total += sum / static_cast<double>(m);
    ++series;
  }
  return series > 0 ? total / series : 0.0;
}

double sspEstimationScale(double variance) {
  if (!(variance > 0.0) || !std::isfinite(variance)) return 1.0;
  if (variance >= kOrdinaryVarianceLow && variance <= kOrdinaryVarianceHigh) return 1.0;
  return variance;
}

namespace {

// Whether a group estimates an initial variance measured by the responses' level (a TREND's
// NODIFFUSE). Such a search mixes coordinates of the level's size with those of the
// disturbances, and the statements' starts and floors (1 and kRtSqrtHalfEpsilonRounded) are of
// neither: from them the search misses the maximum even for data of ordinary scale (the Nile
// flow: a spline's fit ends at its iteration limit, in thousands it "converges" 0.7 below its
// maximum). Its disturbances are therefore always measured by the responses' scale.
bool measuresLevel(int32_t n, const uint8_t* units) {
  if (units == nullptr) return false;
  for (int32_t j = 0; j < n; ++j)
    if (units[j] == kSspUnitLevelSquared) return true;
  return false;
}

double unbandedScale(double scale) { return scale > 0.0 && std::isfinite(scale) ? scale : 1.0; }

// The columns whose fit the scale leaves out: none when a parameter moves the observation side
// (it would move the scale with it), the rows with the columns that carried states add when
// the evaluation made them, else the values' own regression columns.
RegressionRows scaleColumns(bool fixed, RegressionRows carried, RegressionRows own) {
  if (!fixed) return {};
  return carried.rows != nullptr ? carried : own;
}

}  // namespace

double sspGroupResponseVariance(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return 0.0;
  return sspResponseVariance(setup->observations->responses, setup->timePattern->totalValues,
                             c.decls.modelCount);
}

double sspGroupEstimationScale(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return 1.0;
  const SspObservationRecord& record = *setup->observations;
  // The regression columns count once they are filled.
  const RegressionRows columns =
      scaleColumns(record.loadingsReady != 0 && record.parmCount == 0,
                   {record.carriedRows, record.carriedWidth},
                   {record.regressionLoadings, c.model.augDim});
  const double scale = sspResponseScale(record.responses, setup->timePattern->totalValues,
                                        c.decls.modelCount, columns.rows, columns.width);
  return measuresLevel(c.estimation.parmCount, c.estimation.parmUnits) ? unbandedScale(scale)
                                                                       : sspEstimationScale(scale);
}

double sspGroupEstimationScale(const SspRunModel& run) {
  const SspRunObservations* obs = run.observations;
  if (obs == nullptr) return 1.0;
  const RegressionRows columns =
      scaleColumns(obs->filterObs.derivativeItemCount == 0,
                   {obs->carriedRows, obs->carriedWidth}, {obs->regressionRows, obs->augDim});
  const double scale =
      sspResponseScale(obs->responses, int64_t{obs->timeCount} * obs->responseCount,
                       obs->responseCount, columns.rows, columns.width);
  return measuresLevel(run.model.parmCount, run.model.parmUnits) ? unbandedScale(scale)
                                                                 : sspEstimationScale(scale);
}

namespace {

double levelScale(double meanSquare) {
  return meanSquare > 0.0 && std::isfinite(meanSquare) ? meanSquare : 1.0;
}

}  // namespace

double sspGroupLevelScale(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return 1.0;
  return levelScale(sspResponseMeanSquare(setup->observations->responses,
                                          setup->timePattern->totalValues, c.decls.modelCount));
}

void sspRescaleDiffuseStarts(double* initialCov, const double* diffuseLoading, int32_t a, int32_t b,
                             double unit, double* current) {
  if (current == nullptr) return;
  const double from = *current > 0.0 ? *current : 1.0;
  const double to = unit > 0.0 && std::isfinite(unit) ? unit : 1.0;
  if (initialCov == nullptr || diffuseLoading == nullptr || a <= 0 || b <= 0 || from == to) {
    if (initialCov != nullptr && diffuseLoading != nullptr) *current = from;
    return;
  }
  const auto loading = [&](int32_t i, int32_t j) { return diffuseLoading[int64_t{i} * b + j]; };
  for (int32_t i = 0; i < a; ++i) {
    // A column whose only entry is on state i.
    bool alone = false;
    for (int32_t j = 0; j < b && !alone; ++j) {
      if (loading(i, j) == 0.0) continue;
      alone = true;
      for (int32_t r = 0; r < a && alone; ++r)
        if (r != i && loading(r, j) != 0.0) alone = false;
    }
    if (!alone) continue;
    bool diagonalOnly = true;
    for (int32_t k = 0; k < a && diagonalOnly; ++k)
      if (k != i && initialCov[k > i ? packedAt(k, i) : packedAt(i, k)] != 0.0)
        diagonalOnly = false;
    if (diagonalOnly) initialCov[packedAt(i, i)] *= to / from;
  }
  *current = to;
}

std::vector<double> sspParmUnitFactors(int32_t n, const uint8_t* units, double scale,
                                       double level) {
  std::vector<double> d(static_cast<size_t>(std::max(n, 0)), 1.0);
  if (units == nullptr || !(scale > 0.0) || !std::isfinite(scale)) return d;
  const double unit = std::sqrt(scale);
  const double levelSquared = level > 0.0 && std::isfinite(level) ? level : scale;
  for (int32_t j = 0; j < n; ++j) {
    if (units[j] == kSspUnitData) d[static_cast<size_t>(j)] = unit;
    if (units[j] == kSspUnitDataSquared) d[static_cast<size_t>(j)] = scale;
    if (units[j] == kSspUnitLevelSquared) d[static_cast<size_t>(j)] = levelSquared;
  }
  return d;
}

SspScaledSearch::SspScaledSearch(int32_t n, double* model, const double* lower, const double* upper,
                                 const uint8_t* units, double scale, Starts starts, double level)
    : n_(n), model_(model), lowerModel_(lower), upperModel_(upper) {
  if (n <= 0 || model == nullptr || lower == nullptr || upper == nullptr || units == nullptr ||
      !(scale > 0.0) || !std::isfinite(scale))
    return;
  // Starts read in the data's units are the user's: the level unit then keeps the coordinates of
  // the disturbances, in which those starts were searched before.
  d_ = sspParmUnitFactors(n, units, scale, starts == Starts::kDataUnits ? 0.0 : level);
  for (int32_t j = 0; j < n; ++j)
    if (d_[static_cast<size_t>(j)] != 1.0) active_ = true;
  if (!active_) return;
  x_.assign(model, model + n);
  if (starts == Starts::kDataUnits)
    for (int32_t j = 0; j < n; ++j) x_[static_cast<size_t>(j)] /= d_[static_cast<size_t>(j)];
  lower_.assign(lower, lower + n);
  upper_.assign(upper, upper + n);
  // The model's values at the start are the coordinates' (an optimizer that fails at once leaves
  // them so).
  toModel(x_.data());
}

void SspScaledSearch::toModel(const double* x) {
  if (!active_ || x == nullptr) return;
  for (int32_t j = 0; j < n_; ++j) model_[j] = x[j] * d_[static_cast<size_t>(j)];
}

void SspScaledSearch::gradientToSearch(double* g) const {
  if (!active_ || g == nullptr) return;
  for (int32_t j = 0; j < n_; ++j) g[j] *= d_[static_cast<size_t>(j)];
}

void SspScaledSearch::gradientToModel(double* g) const {
  if (!active_ || g == nullptr) return;
  for (int32_t j = 0; j < n_; ++j) g[j] /= d_[static_cast<size_t>(j)];
}

void SspScaledSearch::covarianceToModel(double* packed) const {
  if (!active_ || packed == nullptr) return;
  for (int32_t i = 0; i < n_; ++i)
    for (int32_t j = 0; j <= i; ++j)
      if (!rtIsMissing(packed[packedAt(i, j)]))
        packed[packedAt(i, j)] *= d_[static_cast<size_t>(i)] * d_[static_cast<size_t>(j)];
}

void SspScaledSearch::hessianToModel(double* packed) const {
  if (!active_ || packed == nullptr) return;
  for (int32_t i = 0; i < n_; ++i)
    for (int32_t j = 0; j <= i; ++j)
      if (!rtIsMissing(packed[packedAt(i, j)]))
        packed[packedAt(i, j)] /= d_[static_cast<size_t>(i)] * d_[static_cast<size_t>(j)];
}

void SspScaledSearch::install(OptimizerOptions& options, OptimizerCallbacks& callbacks) {
  if (!active_) return;
  options.coordinates = x_.data();
  options.lower = lower_.data();
  options.upper = upper_.data();
  inner_ = callbacks;
  innerContext_ = options.context;
  options.context = this;
  callbacks.objective = inner_.objective != nullptr ? value : nullptr;
  callbacks.gradient = inner_.gradient != nullptr ? valueGrad : nullptr;
  callbacks.iterationRecord = inner_.iterationRecord != nullptr ? iteration : nullptr;
}

DoltanObjective SspScaledSearch::wrap(DoltanObjective inner, void* context) {
  innerObjective_ = inner;
  innerContext_ = context;
  return active_ ? objective : inner;
}

void SspScaledSearch::finish() { toModel(x_.data()); }

// The inner callbacks find their own record in the options' context word while they run.
int32_t SspScaledSearch::callInner(OptimizerObject* optimizer, int32_t (*call)(OptimizerObject*)) {
  optimizer->options.context = innerContext_;
  const int32_t status = call(optimizer);
  optimizer->options.context = this;
  return status;
}

int32_t SspScaledSearch::value(OptimizerObject* optimizer) {
  auto* self = static_cast<SspScaledSearch*>(optimizer->options.context);
  self->toModel(optimizer->options.coordinates);
  return self->callInner(optimizer, self->inner_.objective);
}

int32_t SspScaledSearch::valueGrad(OptimizerObject* optimizer) {
  auto* self = static_cast<SspScaledSearch*>(optimizer->options.context);
  self->toModel(optimizer->options.coordinates);
  const int32_t status = self->callInner(optimizer, self->inner_.gradient);
  if (status == 0) self->gradientToSearch(optimizer->result.gradient);
  return status;
}

int32_t SspScaledSearch::iteration(OptimizerObject* optimizer) {
  auto* self = static_cast<SspScaledSearch*>(optimizer->options.context);
  double* g = optimizer->result.gradient;
  if (g == nullptr) return self->callInner(optimizer, self->inner_.iterationRecord);
  // The search's own gradient is given back bit for bit.
  const std::vector<double> kept(g, g + self->n_);
  self->gradientToModel(g);
  const int32_t status = self->callInner(optimizer, self->inner_.iterationRecord);
  std::copy(kept.begin(), kept.end(), g);
  return status;
}

int32_t SspScaledSearch::objective(void* context, const double* x, double* f, double* g) {
  auto* self = static_cast<SspScaledSearch*>(context);
  self->toModel(x);
  const int32_t status = self->innerObjective_(self->innerContext_, self->model_, f, g);
  if (status == 0) self->gradientToSearch(g);
  return status;
}

}  // namespace ssm
