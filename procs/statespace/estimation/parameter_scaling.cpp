// The responses' variance, the scale factor of a group's estimation and the search in scaled
// coordinates with its optimizer callbacks.
#include "procs/statespace/estimation/parameter_scaling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/run_observations.h"
#include "runtime/missing.h"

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

// Series j's variance, and (with `changes`) the smaller of it and its changes' variance.
std::pair<double, int64_t> seriesSpread(const double* y, int64_t count, int32_t responses,
                                        int32_t j, bool changes) {
  const auto value = [&](int64_t k) { return present(y, k); };
  const auto level = [&](int64_t k) { return y[k]; };
  const auto [variance, m] = stridedVariance(j, responses, count, value, level);
  if (!changes || m < 2) return {variance, m};
  // The change into position k from the one a time point before.
  const auto paired = [&](int64_t k) { return present(y, k) && present(y, k - responses); };
  const auto change = [&](int64_t k) { return y[k] - y[k - responses]; };
  const auto [changeVariance, pairs] =
      stridedVariance(j + int64_t{responses}, responses, count, paired, change);
  if (pairs >= 2 && changeVariance > 0.0 && changeVariance < variance) return {changeVariance, m};
  return {variance, m};
}

double meanSpread(const double* y, int64_t count, int32_t responses, bool changes) {
  if (y == nullptr || count <= 0 || responses <= 0) return 0.0;
  double total = 0.0;
  int32_t series = 0;
  for (int32_t j = 0; j < responses; ++j) {
    const auto [spread, m] = seriesSpread(y, count, responses, j, changes);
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

}  // namespace

double sspGroupResponseVariance(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return 0.0;
  return sspResponseVariance(setup->observations->responses, setup->timePattern->totalValues,
                             c.decls.modelCount);
}

double sspGroupResponseVariance(const SspRunModel& run) {
  const SspRunObservations* obs = run.observations;
  if (obs == nullptr) return 0.0;
  return sspResponseVariance(obs->responses, int64_t{obs->timeCount} * obs->responseCount,
                             obs->responseCount);
}

double sspGroupEstimationScale(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return 1.0;
  const double scale = sspResponseScale(setup->observations->responses,
                                        setup->timePattern->totalValues, c.decls.modelCount);
  return measuresLevel(c.estimation.parmCount, c.estimation.parmUnits) ? unbandedScale(scale)
                                                                       : sspEstimationScale(scale);
}

double sspGroupEstimationScale(const SspRunModel& run) {
  const SspRunObservations* obs = run.observations;
  if (obs == nullptr) return 1.0;
  const double scale = sspResponseScale(
      obs->responses, int64_t{obs->timeCount} * obs->responseCount, obs->responseCount);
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

double sspGroupLevelScale(const SspRunModel& run) {
  const SspRunObservations* obs = run.observations;
  if (obs == nullptr) return 1.0;
  return levelScale(sspResponseMeanSquare(
      obs->responses, int64_t{obs->timeCount} * obs->responseCount, obs->responseCount));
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
