// The outlier scan's ARMA noise model as records of the shared filter, and its forward pass.
#include "diagnose/outlier_filter.h"

#include <algorithm>

#include "runtime/missing.h"
#include "statespace/companion_transition.h"
#include "statespace/diffuse_filter.h"
#include "tidemark/host/abi.h"

namespace {

// The model the ops were laid out for (its scratch takes the packed products).
OutlierFilterModel& modelOf(const StateSpaceSystemOps* ops) {
  // The ops are const but the model behind their context is not: the products write to its work
  // arrays, so one model cannot serve two passes at once.
  return *static_cast<OutlierFilterModel*>(ops->context);
}

// Also the offset of row i in a packed lower triangle: element (2, 1) is at packedSize(2) + 1 = 4,
// and a matrix with m = 3 takes 6 values.
int64_t packedSize(int64_t m) { return m * (m + 1) / 2; }

// With keep nonzero the product is added to out; otherwise it overwrites what was there.
void accumulate(double* out, const double* add, int64_t count, int32_t keep) {
  for (int64_t i = 0; i < count; ++i) out[i] = keep != 0 ? out[i] + add[i] : add[i];
}

// The transition is the companion matrix of the AR row: its products come from the row alone.
void transitionTimes(const StateSpaceSystemOps* ops, const double* in, int32_t k, double* out) {
  const OutlierFilterModel& w = modelOf(ops);
  ssnCompanionTimes(out, w.transition, in, k);
}

void transposedTimes(const StateSpaceSystemOps* ops, const double* in, int32_t k, double* out) {
  const OutlierFilterModel& w = modelOf(ops);
  ssnCompanionTransposeTimes(out, w.transition, in, k);
}

// The product is completed in the scratch array before out is touched, so out is not changed while
// P is still being read.
void propagate(const StateSpaceSystemOps* ops, const double* P, double* out, int32_t keep) {
  OutlierFilterModel& w = modelOf(ops);
  ssnCompanionSandwich(w.scratch.data(), w.transition, P);
  accumulate(out, w.scratch.data(), packedSize(w.m), keep);
}

void propagateTransposed(const StateSpaceSystemOps* ops, const double* N, double* out,
                         int32_t keep) {
  OutlierFilterModel& w = modelOf(ops);
  ssnCompanionTransposedSandwich(w.scratch.data(), w.transition, N, w.rowWork.data());
  accumulate(out, w.scratch.data(), packedSize(w.m), keep);
}

void addQ(const StateSpaceSystemOps* ops, const double* in, double* out) {
  const OutlierFilterModel& w = modelOf(ops);
  for (size_t i = 0; i < w.Q.size(); ++i) out[i] = in[i] + w.Q[i];
}

const double* getQ(const StateSpaceSystemOps* ops) { return modelOf(ops).Q.data(); }

}  // namespace

// The transition, the ops and the filter records hold pointers into *model, so the model must stay
// at its address once created. The vectors get their final size here, before their pointers are
// taken, and dgsOutlierFilterSetModel later rewrites them in place. The workspace is allocated
// from the pool and is usable only as long as that memory is.
int32_t dgsOutlierFilterCreate(int32_t m, int32_t n, HostPool* pool, OutlierFilterModel* model) {
  if (pool == nullptr || m < 1 || n < 1) return -991;
  OutlierFilterModel& w = *model;
  const size_t mm = static_cast<size_t>(m);
  w.m = m;
  w.phi.assign(mm, 0.0);
  w.rowWork.assign(mm, 0.0);
  w.transition = SsnCompanion{w.phi.data(), m, 0};
  w.Q.assign(static_cast<size_t>(packedSize(m)), 0.0);
  // The one nonzero element is the first: a disturbance of unit variance enters the first state
  // alone, so the variances are relative to it.
  w.Q[0] = 1.0;
  w.P0.assign(static_cast<size_t>(packedSize(m)), 0.0);
  w.x0.assign(mm, 0.0);
  w.scratch.assign(static_cast<size_t>(packedSize(m)) + 1, 0.0);
  w.layout = FilterObsLayout{};
  w.layout.n = n;
  w.layout.constantCount = 1;
  if (ssnAllocFilterWorkspace(pool, &w.layout, m, 0, kWorkspaceObservations, 0, 1, &w.workspace) !=
      kSsnOk)
    return -991;
  w.ops = StateSpaceSystemOps{};
  w.ops.context = &w;
  w.ops.transitionTimesColumns = transitionTimes;
  w.ops.propagateCovariance = propagate;
  w.ops.propagateTransposed = propagateTransposed;
  w.ops.transposedTimesColumns = transposedTimes;
  w.ops.addDisturbanceCovariance = addQ;
  w.ops.disturbanceCovariance = getQ;
  w.system = FilterSystem{};
  w.system.stateDimension = m;
  w.system.ops = &w.ops;
  w.observations = FilterObsData{};
  w.observations.noiseVariances = &w.noVariance;
  w.systemData = FilterSystemData{};
  w.data = FilterData{};
  w.data.stateDimension = m;
  w.data.layout = &w.layout;
  w.data.observations = &w.observations;
  w.data.system = &w.systemData;
  w.data.initialState = w.x0.data();
  w.data.initialCovariance = w.P0.data();
  w.run = FilterRun{};
  w.run.workspace = w.workspace;
  return 0;
}

// Needs a created model. Coefficients are read from phi[1] on, phi[0] is ignored and those missing
// at the end count as zero: with m = 4, phi = {1, 0.5, 0, 0.2, 0} gives the row 0.5, 0, 0.2, 0 and
// degree 3.
void dgsOutlierFilterSetModel(const std::vector<double>& phi, const std::vector<double>& z,
                              const std::vector<double>& initial, OutlierFilterModel* model) {
  OutlierFilterModel& w = *model;
  const int32_t m = w.m;
  std::fill(w.phi.begin(), w.phi.end(), 0.0);
  // The products leave out the zeros beyond the last nonzero coefficient (the same bits).
  w.transition.degree = 0;
  for (int32_t l = 1; l <= m && l < static_cast<int32_t>(phi.size()); ++l) {
    w.phi[l - 1] = phi[l];
    if (phi[l] != 0.0) w.transition.degree = l;
  }
  // The initial covariance comes as a full m by m matrix stored by rows; just its lower triangle
  // is read and packed.
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j)
      w.P0[static_cast<size_t>(packedSize(i) + j)] = initial[static_cast<size_t>(i) * m + j];
  // Only the pointer is kept, so z must outlive the runs made with it and must not be resized in
  // between.
  w.observations.rows = z.data();
}

// Runs the filter over the n values and unpacks one innovation, one variance and m gains per
// observation. Returns 0, the filter's own status when it fails, or 1 when an observation is
// singular or has no positive variance; in that last case the outputs before it are already
// written.
int32_t dgsOutlierFilterRun(OutlierFilterModel* model, const double* series, double* innovations,
                            double* variances, double* gains) {
  OutlierFilterModel& w = *model;
  const int32_t m = w.m, n = w.layout.n;
  w.observations.y = series;
  const int32_t status = ssnDiffuseFilter(&w.system, &w.data, &w.run);
  if (status != kSsnOk) return status;
  const FilterWorkspace& ws = *w.workspace;
  if (ws.singularObservations > 0) return 1;
  for (int32_t k = 0; k < n; ++k) {
    double* K = gains + static_cast<int64_t>(k) * m;
    // A missing value gets a zero variance and zero gains, and is tested first so that its
    // variance cannot fail the run. Since observed points need f > 0, a variance of 0 marks the
    // missing ones.
    if (rtIsMissing(series[k])) {
      innovations[k] = kRtMissing;
      variances[k] = 0.0;
      std::fill(K, K + m, 0.0);
      continue;
    }
    const double f = ws.errorVariances[k];
    // Written as a negated comparison so that a NaN variance is refused too.
    if (!(f > 0.0)) return 1;
    innovations[k] = ws.errors[k];
    variances[k] = f;
    // The filter keeps P z; the predicted state's gain is T P z / f.
    ssnCompanionTimes(K, w.transition, ws.gains + static_cast<int64_t>(k) * m, 1);
    for (int32_t i = 0; i < m; ++i) K[i] /= f;
  }
  return 0;
}
