// The forecast of a UCM from its stored final state: the model rebuilt over a one-row span with
// the lead's regressor rows, then the state and its covariance moved on by the model's own
// system operations.
#include "engines/ucm/state_forecast.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_records.h"

namespace {

// The span the build needs: one missing observation (the last one of the fit, standing for the
// stored state) and n lead rows carrying the future regressors.
struct ForecastSpan {
  std::vector<double> y;
  std::vector<double> rows;
  UcmSpan span{};
};

void makeSpan(ForecastSpan& s, int32_t inputs, int32_t n, const double* regressors) {
  s.y.assign(1, kRtMissing);
  const size_t width = static_cast<size_t>(std::max(inputs, 0));
  s.rows.assign(width * (static_cast<size_t>(n) + 1), 0.0);
  if (width > 0 && regressors != nullptr) {
    std::memcpy(s.rows.data(), regressors, sizeof(double) * width);
    std::memcpy(s.rows.data() + width, regressors, sizeof(double) * width * size_t(n));
  }
  s.span.lead = n;
  s.span.n = 1;
  s.span.y = s.y.data();
  s.span.designRows = s.rows.data();
  s.span.extendedLength = 1;
  s.span.extendedY = s.y.data();
  s.span.extendedDesignRows = s.rows.data();
}

// Spline seasons place their pattern by the season position of the span's first row. Row 0 of
// the forecast span stands for model time `origin`, so each season's offset moves on by it.
std::vector<UvSplineSeason> splineSeasonsFrom(const uv_ucm& description, int64_t origin) {
  std::vector<UvSplineSeason> seasons;
  if (description.nsplseason <= 0 || description.SplineSeason == nullptr) return seasons;
  seasons.assign(description.SplineSeason, description.SplineSeason + description.nsplseason);
  for (UvSplineSeason& season : seasons) {
    if (season.slength < 1) continue;
    const int64_t position = (int64_t{season.offset} - 1 + origin) % season.slength;
    season.offset = static_cast<int32_t>(position < 0 ? position + season.slength : position) + 1;
  }
  return seasons;
}

// a <- T(t) a and P <- T(t) P T(t)' + Q by the filter's own transition step over the model's
// system operations, with T of model time t current first (block seasons switch their rows by
// the time of the year). The record carries no diffuse columns and no lag-one products, so the
// step needs no work area.
void advance(const StateSpaceSystemOps& ops, int32_t t, int32_t m, std::vector<double>& a,
             std::vector<double>& P, std::vector<double>& nextA, std::vector<double>& nextP) {
  FilterSystemStep step{};
  step.time = t;
  step.a = m;
  if (ops.timeVarying != 0) ops.setTime(&ops, &step, 0);
  nextA.assign(a.size(), 0.0);
  nextP.assign(P.size(), 0.0);
  FilterStateRecord updated{}, next{};
  updated.a = next.a = m;
  updated.x = a.data();
  updated.P = P.data();
  next.x = nextA.data();
  next.P = nextP.data();
  ssnApplyTransitionAug(&ops, &step, &updated, &next, nullptr, 0, 0);
  a.swap(nextA);
  P.swap(nextP);
}

}  // namespace

int32_t ucmForecastOverModel(const WorkModel& model, const UcmStoredState& stored, int32_t firstRow,
                             int32_t n, double* predicted, double* variance) {
  if (n <= 0) return kUcmOk;
  const int32_t m = model.stateDim;
  const int64_t m64 = m;
  if (m != stored.m || stored.state == nullptr || stored.covariance == nullptr ||
      stored.stateCount < m64 || stored.covarianceCount < m64 * (m64 + 1) / 2 ||
      model.disturbanceCov == nullptr || model.obsLoading == nullptr ||
      model.systemOps.transitionTimesColumns == nullptr)
    return kUcmStoredStateMismatch;
  if (model.depLags.present) return kUcmNotForecastable;

  // The state stands at model time lastTimeIndex - 1 (the last observation); lead k is at
  // model time lastTimeIndex + k and reads loading row firstRow + k.
  const int32_t origin = stored.lastTimeIndex - 1;
  std::vector<double> a(stored.state, stored.state + m);
  std::vector<double> P(stored.covariance, stored.covariance + m64 * (m64 + 1) / 2);
  std::vector<double> nextA, nextP;
  const bool noise = model.irregular.present && !model.irregular.carried;
  const double H = noise ? model.irregular.variance : 0.0;
  for (int32_t k = 0; k < n; ++k) {
    if (k > 0 || stored.advanceFirst != 0)
      advance(model.systemOps, origin + k, m, a, P, nextA, nextP);
    const double* z = model.obsLoading + (model.loadingVaries ? int64_t{firstRow + k} * m : 0);
    double mean = 0.0;
    double var = H;
    bool missing = false;
    for (int32_t i = 0; i < m; ++i) {
      if (z[i] == 0.0) continue;
      if (rtIsMissing(z[i])) missing = true;
      mean += z[i] * a[size_t(i)];
      for (int32_t j = 0; j < m; ++j) var += z[i] * P[size_t(ivlPackedIndex(i, j))] * z[j];
    }
    predicted[k] = missing ? kRtMissing : mean;
    variance[k] = missing ? kRtMissing : var;
  }
  return kUcmOk;
}

int32_t ucmForecastFromState(HostPool* pool, uv_ucm& description, const UcmStoredState& stored,
                             int32_t n, const double* regressors, double* predicted,
                             double* variance) {
  if (n <= 0) return kUcmOk;
  const int64_t m64 = stored.m;
  if (m64 < 1 || stored.state == nullptr || stored.covariance == nullptr ||
      stored.stateCount < m64 || stored.covarianceCount < m64 * (m64 + 1) / 2)
    return kUcmStoredStateMismatch;
  if (description.deplagsPresent != 0) return kUcmNotForecastable;

  // Row 0 of the span is the last observation, model time lastTimeIndex - 1; lead k is row
  // k + 1. Without a prior observation the stored state is already that of the first lead.
  const int32_t origin = stored.lastTimeIndex - 1;
  std::vector<UvSplineSeason> splineSeasons = splineSeasonsFrom(description, origin);
  uv_ucm phased = description;  // the caller's description keeps its own seasons
  if (!splineSeasons.empty()) phased.SplineSeason = splineSeasons.data();
  ForecastSpan span;
  makeSpan(span, description.nindep, n, regressors);
  auto* stateSpace = static_cast<UcmStateSpace*>(
      pool->allocate(pool, int64_t(sizeof(UcmStateSpace)), kPoolZeroFill));
  if (stateSpace == nullptr) return kUcmNoMemory;
  if (int32_t st = ucmBuildForParams(span.span, phased, pool, nullptr, nullptr, *stateSpace,
                                     kUcmBuildExtended);
      st != 0)
    return st;
  return ucmForecastOverModel(stateSpace->model, stored, 1, n, predicted, variance);
}
