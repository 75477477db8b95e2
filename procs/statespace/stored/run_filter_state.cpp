// Filter runs from a saved state, through the shared diffuse filter's resume record, and the
// binding of the final and scoring runs' hooks.
#include "procs/statespace/stored/run_filter_state.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/stored/run_values.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_pass_support.h"
#include "statespace/packed_symmetric.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

bool fits(const FilterSystem* system, const SspFilterState* state) {
  if (system == nullptr || state == nullptr || state->block == nullptr) return false;
  if (state->stateCount != system->stateDimension || state->augmentedCount != system->diffuseCount)
    return false;
  const int64_t need = sspFilterBlockSize(state->stateCount, state->augmentedCount);
  return need >= 0 && state->blockSize >= need;
}

// The saved state as the filter's resume record (the arrays are the state's own).
FilterResumeState view(SspFilterState& state) {
  FilterResumeState r{};
  r.a = state.stateCount;
  r.b = state.augmentedCount;
  r.diffuse = state.diffuseCount > 0 ? 1 : 0;
  r.x = state.block;
  r.P = state.stateCovariance;
  r.columns = state.crossBlock;
  r.betaHat = state.augmentedVector;
  r.betaCovariance = state.augmentedCovariance;
  r.s = state.secondAugVector;
  r.S = state.secondAugCovariance;
  return r;
}

// A copy of a saved state in arrays of its own, so that it can be moved on without changing
// the stored record.
struct OwnedState {
  std::vector<double> values;
  FilterResumeState state{};

  explicit OwnedState(const FilterResumeState& from) {
    const int64_t a = from.a, b = std::max(from.b, 0);
    values.assign(static_cast<size_t>(a + packedSize(a) + a * b + 2 * b + 2 * packedSize(b)), 0.0);
    state = from;
    double* at = values.data();
    const auto take = [&](double*& slot, const double* source, int64_t count) {
      if (source != nullptr) std::copy(source, source + count, at);
      slot = at;
      at += count;
    };
    take(state.x, from.x, a);
    take(state.P, from.P, packedSize(a));
    take(state.columns, from.columns, a * b);
    take(state.betaHat, from.betaHat, b);
    take(state.betaCovariance, from.betaCovariance, packedSize(b));
    take(state.s, from.s, b);
    take(state.S, from.S, packedSize(b));
  }
};

// Moves the saved state on by one transition of time point 0: x = T x + c, P = T P T' + Q,
// and the diffuse columns A = T A + W while the part is diffuse, else the cross covariance
// C = T C + W P_beta (with the estimate's share W beta-hat in x).
void moveOn(const FilterSystem* system, FilterData* data, OwnedState& owned) {
  FilterResumeState& state = owned.state;
  const int32_t a = state.a, b = std::max(state.b, 0);
  if (a <= 0) return;
  const StateSpaceSystemOps* ops = system->ops;
  FilterSystemStep step{};
  ssnPlaceSystemStep(data, 0, &step);
  if (data->fillSystemStep != nullptr) data->fillSystemStep(data, 1, &step);
  if (ops->timeVarying != 0) ops->setTime(ops, &step, 0);
  const bool collapsed = state.diffuse == 0;
  OwnedState next(state);
  FilterStateRecord from{}, to{};
  for (FilterStateRecord* r : {&from, &to}) {
    r->a = a;
    r->b = b;
  }
  from.x = state.x;
  from.P = state.P;
  from.A = state.columns;
  from.cross = state.columns;
  from.betaHat = state.betaHat;
  from.betaCovariance = state.betaCovariance;
  to.x = next.state.x;
  to.P = next.state.P;
  std::vector<double> spentColumns(static_cast<size_t>(int64_t{a} * b));
  to.A = collapsed ? spentColumns.data() : next.state.columns;
  to.cross = next.state.columns;
  const int64_t m = std::max(a, b);
  std::vector<double> work(static_cast<size_t>(3 * m * m + 2 * m));
  ssnApplyTransitionAug(ops, &step, &from, &to, work.data(), system->fixedCovariance,
                        collapsed ? 1 : 0);
  std::copy(next.values.begin(), next.values.end(), owned.values.begin());
}

// True when regression effects (observation rows X or the transition's W) enter the pass.
bool hasRegressionEffects(const FilterData* data) {
  return (data->observations != nullptr && data->observations->regressors != nullptr) ||
         (data->system != nullptr && data->system->regression != nullptr);
}

// A collapsed saved state put back in its diffuse form, so that a pass from it keeps the
// diffuse part open to its last data time: the smoother cannot run over regression effects that
// act after a collapse. With P_beta of full rank S = P_beta^-1, s = -S beta-hat, the columns
// A = C S, the state x - A beta-hat and the covariance P - C A' (the collapse undone); the
// forward pass then predicts as the collapsed one does. False (state untouched) when P_beta is
// singular.
bool reopenCollapsed(OwnedState& owned) {
  FilterResumeState& state = owned.state;
  const int32_t a = std::max(state.a, 0), b = state.b;
  if (b <= 0 || state.diffuse != 0) return false;
  std::vector<double> S(static_cast<size_t>(packedSize(b))), work(2 * static_cast<size_t>(b));
  std::vector<char> flags(static_cast<size_t>(b));
  double logDet = 0.0;
  int32_t rank = 0;
  if (ssnSymGeneralInverse(state.betaCovariance, b, S.data(), &logDet, &rank, 1e-12, work.data(),
                           flags.data(), 0) != 0)
    return false;
  std::vector<double> s(static_cast<size_t>(b));
  for (int32_t i = 0; i < b; ++i)
    for (int32_t j = 0; j < b; ++j) {
      const int32_t hi = std::max(i, j), lo = std::min(i, j);
      s[static_cast<size_t>(i)] -= S[static_cast<size_t>(packedSize(hi) + lo)] * state.betaHat[j];
    }
  if (a > 0) {
    std::vector<double> A(static_cast<size_t>(int64_t{a} * b)), shift(static_cast<size_t>(a)),
        spread(static_cast<size_t>(packedSize(a)));
    ssnMatTimesSym(A.data(), state.columns, S.data(), a, b);
    ssnMatMul(shift.data(), A.data(), state.betaHat, a, b, 1);
    ssnMatMulABtSquare(spread.data(), state.columns, A.data(), a, b);
    for (int32_t i = 0; i < a; ++i) state.x[i] -= shift[static_cast<size_t>(i)];
    for (int64_t k = 0; k < packedSize(a); ++k) state.P[k] -= spread[static_cast<size_t>(k)];
    std::copy(A.begin(), A.end(), state.columns);
  }
  std::copy(s.begin(), s.end(), state.s);
  std::copy(S.begin(), S.end(), state.S);
  state.diffuse = 1;
  return true;
}

// One pass from `state` with the resume record; `stop` < 0 the whole data.
int32_t resumedPass(const FilterSystem* system, FilterData* data, FilterRun* run,
                    int32_t continuation, SspFilterState* state, int32_t stop) {
  if (!fits(system, state) || data == nullptr || run == nullptr) return kSspFilterStateMismatch;
  OwnedState start(view(*state));
  if (continuation > 0) moveOn(system, data, start);
  // A pass that collapses while filtering (the one with the predictions) resumes collapsed; a
  // pass for the smoother keeps regression effects in the diffuse part.
  if (run->collapseWhileFiltering == 0 && hasRegressionEffects(data)) reopenCollapsed(start);
  FilterResumeState save = view(*state);
  const FilterResume resume{&start.state, stop >= 0 ? &save : nullptr, stop};
  const FilterResume* before = run->resume;
  run->resume = &resume;
  const int32_t status = ssnDiffuseFilter(system, data, run);
  run->resume = before;
  if (status == 0 && stop >= 0) state->diffuseCount = save.diffuse != 0 ? save.b : 0;
  return status;
}

}  // namespace

int32_t sspFilterFromState(const FilterSystem* system, FilterData* data, FilterRun* run,
                           int32_t continuation, SspFilterState* state) {
  return resumedPass(system, data, run, continuation, state, -1);
}

int32_t sspFilterPrefix(const FilterSystem* system, FilterData* data, FilterRun* run,
                        int32_t continuation, int32_t lastDataCount, int32_t windowLength,
                        SspFilterState* state) {
  if (!fits(system, state) || data == nullptr || run == nullptr) return kSspFilterStateMismatch;
  const int64_t stop = int64_t{lastDataCount} - windowLength;
  if (stop <= 0) return 0;
  const int32_t n = data->layout != nullptr ? data->layout->n : 0;
  // A window start past the data: the state after the last data time is what can be saved.
  return resumedPass(system, data, run, continuation, state,
                     static_cast<int32_t>(std::min<int64_t>(stop, n)));
}

bool sspFilterStateAtStart(const SspFilterState& state, int32_t stateDim, int32_t diffuseCount,
                           const double* diffuseLoading) {
  if (state.block == nullptr || state.stateCount != stateDim ||
      state.augmentedCount != diffuseCount)
    return false;
  const int64_t m = stateDim, k = std::max(diffuseCount, 0);
  if (k == 0) return false;  // nothing to tell the start by
  if (diffuseLoading == nullptr || state.crossBlock == nullptr ||
      !std::equal(diffuseLoading, diffuseLoading + m * k, state.crossBlock))
    return false;
  const auto zero = [](const double* values, int64_t count) {
    return values == nullptr ||
           std::all_of(values, values + count, [](double v) { return v == 0.0; });
  };
  return zero(state.augmentedCovariance, packedSize(k)) && zero(state.augmentedVector, k) &&
         zero(state.secondAugCovariance, packedSize(k)) && zero(state.secondAugVector, k);
}

int32_t sspPresampleRowsBefore(const SspFilterState& state, const SspLagShape& shape,
                               const int32_t* firstLagColumns, int32_t stateDim,
                               int32_t diffuseCount, const double* diffuseLoading) {
  // A collapsed state has every informed column identified: no term can be pending in it.
  if (firstLagColumns == nullptr || state.diffuseCount <= 0 || state.block == nullptr ||
      state.stateCount != stateDim || state.augmentedCount != diffuseCount || diffuseCount < 1)
    return kSspNoPendingTerms;
  const int64_t a = stateDim, c = diffuseCount;
  const auto entered = [&](int32_t column) {
    if (state.crossBlock != nullptr)
      for (int64_t i = 0; i < a; ++i)
        if (state.crossBlock[i * c + column] != 0.0) return true;
    return state.secondAugCovariance != nullptr &&
           state.secondAugCovariance[packedSize(column) + column] != 0.0;
  };
  int32_t lastEntered = 0, firstPending = 0;
  for (int32_t r = 0; r < shape.n; ++r)
    for (int32_t k = 1; k <= sspPresampleTermCount(shape, r); ++k) {
      SspPresampleSlot slot;
      if (!sspPresampleSlotOf(shape, r, k, slot)) return kSspNoPendingTerms;
      const int32_t column = firstLagColumns[slot.response] + slot.place;
      if (column < 0 || column >= c) return kSspPendingTermsUnclear;
      if (entered(column))
        lastEntered = std::max(lastEntered, k);
      else if (firstPending == 0 || k < firstPending)
        firstPending = k;
    }
  if (firstPending == 0) return kSspNoPendingTerms;
  const int32_t rowsBefore = firstPending - 1;
  if (lastEntered > rowsBefore) return kSspPendingTermsUnclear;
  if (rowsBefore == 0 && !sspFilterStateAtStart(state, stateDim, diffuseCount, diffuseLoading))
    return kSspPendingTermsUnclear;
  return rowsBefore;
}

SspRunPassHooks sspBindRunPassHooks(SspRunHookBinding& binding) {
  SspRunPassHooks hooks;
  hooks.user = &binding;
  hooks.evalProgram = [](void*, SspRunModel& run) { return sspEvalProgram(run); };
  if (binding.builder != nullptr)
    hooks.buildSystem = [](void* user, SspRunModel& run, int32_t t, double h, int32_t firstCall,
                           int32_t derivatives) {
      auto* b = static_cast<SspRunHookBinding*>(user);
      return sspBuildSystem(t, h, firstCall, derivatives, run, *b->builder);
    };
  if (binding.atTime != nullptr)
    hooks.evalAtTime = [](void* user, SspRunModel& run, int32_t) {
      // The final and scoring runs are the passes of evaluation mode 0, whatever time point
      // they name.
      auto* b = static_cast<SspRunHookBinding*>(user);
      return sspEvalProgramAtTime(run, 0, *b->atTime);
    };
  hooks.rangeFilter = [](void*, const FilterSystem* system, FilterData* data, FilterRun* run,
                         int32_t startMode, SspFilterState* state) {
    return sspFilterFromState(system, data, run, startMode, state);
  };
  hooks.rangeExtend = [](void*, const FilterSystem* system, FilterData* data, FilterRun* run,
                         int32_t startMode, int32_t count2, int32_t count1, SspFilterState* state) {
    return sspFilterPrefix(system, data, run, startMode, count2, count1, state);
  };
  return hooks;
}

}  // namespace ssm
