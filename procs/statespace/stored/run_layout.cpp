// The passes of the stored-model layout: allocation from the run pool, then elements, cycle
// symbols, trends, irregulars, regression-only elements and responses, each taking the next
// free state index, diffuse column and built-in parameter number in that order. The state
// vector comes out in the main path's order: elements, trends, irregulars in the state, lag
// states, response states.
#include "procs/statespace/stored/run_layout.h"

#include <cmath>
#include <limits>

#include "procs/statespace/model/fill_state.h"
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/stored/lag_entries.h"
#include "procs/statespace/stored/run_layout_parts.h"
#include "procs/statespace/stored/trend_entries.h"
#include "statespace/sparse_rows.h"
#include "tidemark/host/abi.h"

namespace ssm {
namespace {

// Zero-filled blocks from the run pool; the first refusal (or a size past int64) is kept.
class PoolTaker {
 public:
  explicit PoolTaker(HostPool* pool) : pool_(pool) {}
  bool ok() const { return ok_; }
  template <class T>
  T* take(int64_t count) {
    if (!ok_) return nullptr;
    if (pool_ == nullptr || count < 0 ||
        count > std::numeric_limits<int64_t>::max() / static_cast<int64_t>(sizeof(T) + 1)) {
      ok_ = false;
      return nullptr;
    }
    void* block = pool_->allocate(pool_, count * static_cast<int64_t>(sizeof(T)) + 8,
                                  kPoolZeroFill);
    if (block == nullptr) ok_ = false;
    return static_cast<T*>(block);
  }

 private:
  HostPool* pool_;
  bool ok_ = true;
};

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

bool activeElement(const SspElement& el) { return el.used != 0 && el.excluded == 0; }

// The states the pattern of a predefined element's kind uses (the model assembly gave it its
// width, and a stored model's widths are outside input): the builders write their rows and
// covariance blocks from these counts, so they must fit the width. -1 for a record that
// cannot be laid out.
int64_t patternStates(const SspElement& el) {
  const int64_t m = el.seriesCount > 0 ? el.seriesCount : 1;
  switch (el.kind) {
    case kSspStateWhiteNoise:
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateCycle:
    case kSspStateSeason:
      if (el.harmonicCount < 0 || (el.harmonicCount > 0 && el.harmonics == nullptr)) return -1;
      return sspPredefinedStates(el.kind, m, el.seasonLength, el.harmonicCount, el.harmonics);
    case kSspStateVarma: {
      if (el.arma == nullptr) return -1;
      const int32_t type = el.arma->spec.subKind;
      return type == 1 || type == 2 ? m : 2 * m;
    }
    default:
      return 0;  // a general element: its descriptions are w x w
  }
}

// The states a trend's series use, against its width (as for elements).
int64_t trendStates(const SspTrend& trend) {
  const int32_t n = trend.seriesCount > 0 ? trend.seriesCount : 1;
  if (trend.kind != kSspTrendArma) return int64_t{sspTrendSeriesStates(trend)} * n;
  if (trend.series == nullptr) return -1;
  int64_t states = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (trend.series[j].term.stateSpan < 0) return -1;
    states += trend.series[j].term.stateSpan;
  }
  return states;
}

// The system arrays of the run (every block zero-filled). False at the first refusal.
bool allocate(const SspModelPart& model, const SspLayoutInputs& in, PoolTaker& pool,
              SspRunLayout& L) {
  const int64_t a = in.stateDim, D = in.diffuseDim, b = in.transitionCapacity;
  const int64_t E = model.parmCount;
  const int64_t J = E + packedSize(D) + packedSize(a) + packedSize(E);
  L.workDoubles = 24 * a + 4 * a * a + 4 * J + 192 / 8;
  L.work = pool.take<double>(L.workDoubles);
  SparseRows* headers = pool.take<SparseRows>(2);
  if (!pool.ok()) return false;
  L.system.stateDim = in.stateDim;
  L.system.diffuseCount = in.diffuseDim;
  L.system.transition = &headers[0];
  L.transitionT = &headers[1];
  if (a >= 1) {
    SparseEntry* entries = pool.take<SparseEntry>(2 * b);
    SparseRowSlot* rows = pool.take<SparseRowSlot>(2 * a);
    if (!pool.ok()) return false;
    headers[0] = SparseRows{in.stateDim, in.stateDim, in.transitionCapacity, rows, entries};
    headers[1] = SparseRows{in.stateDim, in.stateDim, in.transitionCapacity, rows + a, entries + b};
    L.system.disturbanceCov = pool.take<double>(packedSize(a));
    L.system.initialCov = pool.take<double>(packedSize(a));
    L.system.initialState = pool.take<double>(a);
  }
  if (E >= 1) {
    L.derivCov = pool.take<double>(packedSize(a));
    L.derivInitialCov = pool.take<double>(packedSize(a));
    L.derivTransition = pool.take<SparseRows>(1);
    SparseRowSlot* rows = pool.take<SparseRowSlot>(a);
    SparseEntry* entries = pool.take<SparseEntry>(b);
    if (L.derivTransition != nullptr)
      *L.derivTransition =
          SparseRows{in.stateDim, in.stateDim, in.transitionCapacity, rows, entries};
    if (in.crossTermCount > 0 && in.crossDerivative != 0) L.derivCross = pool.take<double>(a * D);
    L.derivativeKinds = pool.take<int32_t>(E);
  }
  if (D >= 1) L.system.diffuseLoading = pool.take<double>(a * D);
  if (in.crossTermCount > 0) L.crossBlock = pool.take<double>(a * D);
  if (in.stateInput != 0) L.stateInput = pool.take<double>(a);
  return pool.ok();
}

// Predefined and general elements with states of their own.
int32_t elementPass(SspRunModel& run, SspRunLayout& L, int32_t& e, int32_t& c, int32_t& k) {
  SspModelPart& model = run.model;
  SspRunSystem& s = L.system;
  for (int32_t g = 0; g < model.stateCount; ++g) {
    SspElement& el = model.stateRecords[g];
    if (!activeElement(el) || el.noStateElements != 0) continue;
    el.firstStateIndex = e;
    el.firstAugmentationColumn = c;
    const int32_t w = el.width;
    const int64_t used = patternStates(el);
    if (w < 0 || int64_t{e} + w > s.stateDim || used < 0 || used > w) return kSspEntriesNoRoom;
    int32_t status = 0;
    if (el.kind >= kSspStateWhiteNoise && el.kind <= kSspStateVarma) {
      status = sspElementTransition(g, e, s, k, model);
      if (status == 0) status = sspElementCovariance(g, e, s, k, model);
    } else {
      status = sspGeneralTransition(g, e, s, k, model);
      if (status == 0) status = sspElementCovBlock(g, e, s.disturbanceCov, 0, k, model);
      if (status == 0) status = sspElementCovBlock(g, e, s.initialCov, 1, k, model);
      if (status == 0 && L.stateInput != nullptr && el.sinputValues != nullptr &&
          el.sinputCount >= w)
        for (int32_t i = 0; i < w; ++i) L.stateInput[e + i] = el.sinputValues[i];
    }
    if (status != 0) return status;
    const int32_t nd = el.diffuseCount - el.wColumns;
    if (int64_t{c} + (nd > 0 ? nd : 0) > s.diffuseCount && nd > 0 && s.diffuseCount > 0)
      return kSspEntriesNoRoom;
    status = sspElementInitialState(s, e, c, w, nd,
                                    el.a1LoadingCount >= int64_t{w} * (nd > 0 ? nd : 0)
                                        ? el.a1Loading
                                        : nullptr,
                                    el.a0Count >= w ? el.a0Values : nullptr);
    if (status != 0) return status;
    if (el.diffuseCount > 0 && el.wColumns == 0) sspZeroMissingInitialDiagonal(s.initialCov, e, w);
    c += el.diffuseCount;
    e += w;
  }
  return 0;
}

// Cycle dampings and periods the program gives, started by the rule both paths share
// (model/fill_state.h, g the element's position), written into the program.
void cycleSymbols(SspRunModel& run) {
  SspModelPart& model = run.model;
  KinbexProgram* program = run.program;
  if (program == nullptr) return;
  for (int32_t g = 0; g < model.stateCount; ++g) {
    SspElement& el = model.stateRecords[g];
    if (el.kind != kSspStateCycle) continue;
    sspCycleSymbolStarts(
        el.rhoSymbol != nullptr && el.rhoFixed == 0
            ? program->ops->valueAddress(program, el.rhoSymbol, nullptr, 0)
            : nullptr,
        el.periodSymbol != nullptr && el.periodFixed == 0
            ? program->ops->valueAddress(program, el.periodSymbol, nullptr, 0)
            : nullptr,
        g);
  }
}

int32_t trendPass(SspRunModel& run, SspRunLayout& L, int32_t& e, int32_t& c, int32_t& k) {
  SspModelPart& model = run.model;
  SspRunSystem& s = L.system;
  for (int32_t g = 0; g < model.trendCount; ++g) {
    SspTrend& trend = model.trendRecords[g];
    if (trend.used == 0) continue;
    const int64_t used = trendStates(trend);
    if (trend.width < 0 || int64_t{e} + trend.width > s.stateDim || used < 0 ||
        used > trend.width)
      return kSspEntriesNoRoom;
    trend.firstStateIndex = e;
    trend.firstAugmentationColumn = c;
    int32_t status = sspTrendParms(g, run, k);
    if (status == 0) status = sspTrendRows(g, e, s, model);
    if (status == 0) status = sspTrendInitialCov(s.initialCov, e, g, model);
    if (status == 0) sspTrendDiffuseUnits(s, e, c, trend);
    if (status != 0) return status;
    c += trend.diffuseCount;
    e += trend.width;
  }
  return 0;
}

int32_t irregularPass(SspModelPart& model, SspLayoutInputs& in, SspRunLayout& L, int32_t& e,
                      int32_t& k) {
  SspRunSystem& s = L.system;
  for (int32_t i = 0; i < model.irregCount; ++i) {
    SspIrregular& irr = model.irregRecords[i];
    if (in.irregulars == nullptr) return kSspEntriesNoRoom;
    SspLayoutIrregular& out = in.irregulars[i];
    out.stateIndex = -1;
    out.parm = -1;
    if (irr.used == 0) continue;
    const bool inState = out.inState != 0;
    if (inState && e >= s.stateDim) return kSspEntriesNoRoom;
    out.value = &irr.varianceValue;
    if (irr.varianceSymbol == nullptr && irr.varianceFixed == 0) {
      const int32_t at = k - model.namedParmCount;
      if (at < 0 || at >= model.unnamedParmCount || model.unnamedParmRecords == nullptr ||
          model.parmValues == nullptr)
        return kSspEntriesNoRoom;
      model.unnamedParmRecords[at] = SspBuiltinParm{0, 2, i, 0, inState ? e : -1, -1, 0, 0};
      out.parm = k;
      out.value = model.parmValues + k;
      L.irregularParms = 1;
      ++k;
    } else if (irr.varianceSymbol != nullptr) {
      out.value = nullptr;  // bound to the symbol when the starting values are set
    }
    if (!inState) continue;
    out.stateIndex = e;
    sspLayCarriedIrregular(s.disturbanceCov, s.initialCov, e, out.value);
    ++e;
  }
  return 0;
}

void regressionOnlyPass(SspModelPart& model, int32_t& c) {
  for (int32_t g = 0; g < model.stateCount; ++g) {
    SspElement& el = model.stateRecords[g];
    if (!activeElement(el) || el.noStateElements == 0) continue;
    el.firstStateIndex = -1;
    el.firstAugmentationColumn = c;
    c += el.diffuseCount;
  }
}

}  // namespace

int32_t sspLayoutStateSpace(SspRunModel& run, SspLayoutInputs& in, HostPool* pool,
                            SspRunLayout& L) {
  L = SspRunLayout{};
  SspModelPart& model = run.model;
  if (in.stateDim < 0 || in.diffuseDim < 0 || in.transitionCapacity < 0 || model.parmCount < 0)
    return kSspLayoutNoMemory;
  PoolTaker taker(pool);
  if (!allocate(model, in, taker, L)) return kSspLayoutNoMemory;
  int32_t e = 0, c = 0, k = model.namedParmCount;
  // Without states the element and trend passes have nothing to write; an irregular outside
  // the state still gets its variance parameter.
  int32_t status = in.stateDim >= 1 ? elementPass(run, L, e, c, k) : 0;
  if (status != 0) return status;
  cycleSymbols(run);
  if (in.stateDim >= 1) status = trendPass(run, L, e, c, k);
  if (status == 0) status = irregularPass(model, in, L, e, k);
  if (status != 0) return status;
  regressionOnlyPass(model, c);
  status = sspLayoutResponses(model, in, L, e, c, k);
  if (status != 0) return status;
  L.parmsNumbered = k;
  return sspLayoutFinish(run, in, pool, L);
}

}  // namespace ssm
