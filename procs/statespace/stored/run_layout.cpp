// The stored-model layout: allocation from the run pool, then the run model's blocks placed in
// the order both paths lay a model out in (model/layout_order.h): elements, trends, irregulars,
// regression-only elements and responses, each taking the next free state index, diffuse
// column and built-in parameter number.
#include "procs/statespace/stored/run_layout.h"

#include <cmath>
#include <limits>

#include "procs/statespace/model/fill_state.h"
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/model/state_block_steps.h"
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
    void* block =
        pool_->allocate(pool_, count * static_cast<int64_t>(sizeof(T)) + 8, kPoolZeroFill);
    if (block == nullptr) ok_ = false;
    return static_cast<T*>(block);
  }

 private:
  HostPool* pool_;
  bool ok_ = true;
};

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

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

// The run model's blocks as the layout walk sees them (model/layout_order.h), with the hooks
// that write each one into the run's system; k is the running parameter number.
class RunBlocks {
 public:
  RunBlocks(SspRunModel& run, SspLayoutInputs& in, SspRunLayout& layout, int32_t& k)
      : run_(run), model_(run.model), in_(in), L_(layout), s_(layout.system), k_(k) {}

  int32_t elementCount() const { return model_.stateCount; }
  int32_t trendCount() const { return model_.trendCount; }
  int32_t irregularCount() const { return model_.irregCount; }
  SspLayoutBlock element(int32_t g) const {
    const SspElement& el = model_.stateRecords[g];
    return {el.used != 0 && el.excluded == 0, el.noStateElements == 0, el.width, el.diffuseCount};
  }
  SspLayoutBlock trend(int32_t t) const {
    const SspTrend& trend = model_.trendRecords[t];
    return {trend.used != 0, true, trend.width, trend.diffuseCount};
  }
  SspLayoutBlock irregular(int32_t i) const {
    return {model_.irregRecords[i].used != 0, in_.irregulars[i].inState != 0, 1, 0};
  }

  // A predefined or general element with states of its own.
  int32_t placeElement(int32_t g, const SspLayoutCursor& at) {
    SspElement& el = model_.stateRecords[g];
    el.firstStateIndex = at.state;
    el.firstAugmentationColumn = at.column;
    const int64_t used = patternStates(el);
    if (used < 0 || used > el.width) return kSspEntriesNoRoom;
    if (s_.stateDim < 1) return 0;  // no system arrays to write
    ElementSteps steps{*this, g, el, at.state, at.column};
    return sspPlaceStateBlock(
        {!steps.predefined(), el.kind == kSspStateCycle, el.diffuseCount > 0 && el.wColumns == 0},
        steps);
  }

  int32_t placeTrend(int32_t g, const SspLayoutCursor& at) {
    SspTrend& trend = model_.trendRecords[g];
    const int32_t e = at.state, c = at.column;
    const int64_t used = trendStates(trend);
    if (used < 0 || used > trend.width) return kSspEntriesNoRoom;
    trend.firstStateIndex = e;
    trend.firstAugmentationColumn = c;
    if (s_.stateDim < 1) return 0;  // no system arrays to write
    int32_t status = sspTrendParms(g, run_, k_);
    if (status == 0) status = sspTrendRows(g, e, s_, model_);
    if (status == 0) status = sspTrendInitialCov(s_.initialCov, e, g, model_);
    if (status == 0) sspTrendDiffuseUnits(s_, e, c, trend);
    return status;
  }

  // A used irregular: its variance parameter (when it is estimated) and, carried in the state,
  // its state.
  int32_t placeIrregular(int32_t i, const SspLayoutCursor& at) {
    SspIrregular& irr = model_.irregRecords[i];
    SspLayoutIrregular& out = in_.irregulars[i];
    const bool inState = out.inState != 0;
    const int32_t e = at.state;
    out.value = &irr.varianceValue;
    if (irr.varianceSymbol == nullptr && irr.varianceFixed == 0) {
      SspRunParmCursor cursor{model_, k_};
      const SspBuiltinParmStore store = sspRunParmStore(cursor);
      out.value = store.values(store.user);
      out.parm = sspNumberIrregularVariance(store, i, inState ? e : -1);
      if (out.parm < 0) return kSspEntriesNoRoom;
      L_.irregularParms = 1;
    } else if (irr.varianceSymbol != nullptr) {
      out.value = nullptr;  // bound to the program's value of the symbol after the layout
    }
    if (!inState) return 0;
    out.stateIndex = e;
    sspLayCarriedIrregular(s_.disturbanceCov, s_.initialCov, e, out.value);
    return 0;
  }

  // An element in regression form: its diffuse columns only.
  int32_t placeColumns(int32_t g, const SspLayoutCursor& at) {
    return sspPlaceColumnsOnly(model_.stateRecords[g], at.column);
  }

  int32_t placeResponses(SspLayoutCursor& at) {
    return sspLayoutResponses(model_, in_, L_, at.state, at.column, k_);
  }

 private:
  // The run's hooks for the steps of element g (model/state_block_steps.h) at first state e and
  // first diffuse column c; a record of any other kind is laid out as a general element.
  struct ElementSteps {
    RunBlocks& run;
    int32_t g;
    SspElement& el;
    int32_t e, c;

    bool predefined() const { return el.kind >= kSspStateWhiteNoise && el.kind <= kSspStateVarma; }
    int32_t transition() {
      return predefined() ? sspElementTransition(g, e, run.s_, run.k_, run.model_)
                          : sspGeneralTransition(g, e, run.s_, run.k_, run.model_);
    }
    int32_t disturbanceCovariance() {
      return predefined() ? sspElementCovariance(g, e, run.s_, run.k_, run.model_)
                          : sspElementCovBlock(g, e, run.s_.disturbanceCov, 0, run.k_, run.model_);
    }
    int32_t initialCovariance() {
      return sspElementCovBlock(g, e, run.s_.initialCov, 1, run.k_, run.model_);
    }
    int32_t stateInput() {
      if (run.L_.stateInput != nullptr && el.sinputValues != nullptr && el.sinputCount >= el.width)
        for (int32_t i = 0; i < el.width; ++i) run.L_.stateInput[e + i] = el.sinputValues[i];
      return 0;
    }
    int32_t startValues() {
      const int32_t w = el.width, nd = el.diffuseCount - el.wColumns;
      if (int64_t{c} + (nd > 0 ? nd : 0) > run.s_.diffuseCount && nd > 0 && run.s_.diffuseCount > 0)
        return kSspEntriesNoRoom;
      return sspElementInitialState(
          run.s_, e, c, w, nd,
          el.a1LoadingCount >= int64_t{w} * (nd > 0 ? nd : 0) ? el.a1Loading : nullptr,
          el.a0Count >= w ? el.a0Values : nullptr);
    }
    void zeroMissingInitialDiagonal() {
      sspZeroMissingInitialDiagonal(run.s_.initialCov, e, el.width);
    }
    void cycleStarts() { run.cycleSymbols(g); }
  };

  // A cycle's damping and period the program gives, started by the rule both paths share
  // (model/fill_state.h, g the element's position), written into the program.
  void cycleSymbols(int32_t g) {
    const SspElement& el = model_.stateRecords[g];
    KinbexProgram* program = run_.program;
    if (program == nullptr) return;
    sspCycleSymbolStarts(el.rhoSymbol != nullptr && el.rhoFixed == 0
                             ? program->ops->valueAddress(program, el.rhoSymbol, nullptr, 0)
                             : nullptr,
                         el.periodSymbol != nullptr && el.periodFixed == 0
                             ? program->ops->valueAddress(program, el.periodSymbol, nullptr, 0)
                             : nullptr,
                         g);
  }

  SspRunModel& run_;
  SspModelPart& model_;
  SspLayoutInputs& in_;
  SspRunLayout& L_;
  SspRunSystem& s_;
  int32_t& k_;
};

}  // namespace

int32_t sspLayoutStateSpace(SspRunModel& run, SspLayoutInputs& in, HostPool* pool,
                            SspRunLayout& L) {
  L = SspRunLayout{};
  SspModelPart& model = run.model;
  if (in.stateDim < 0 || in.diffuseDim < 0 || in.transitionCapacity < 0 || model.parmCount < 0)
    return kSspLayoutNoMemory;
  PoolTaker taker(pool);
  if (!allocate(model, in, taker, L)) return kSspLayoutNoMemory;
  // The irregulars' places are written for the used ones; the others keep none.
  if (model.irregCount > 0 && in.irregulars == nullptr) return kSspEntriesNoRoom;
  for (int32_t i = 0; i < model.irregCount; ++i)
    in.irregulars[i].stateIndex = in.irregulars[i].parm = -1;
  int32_t e = 0, c = 0, k = model.namedParmCount;
  RunBlocks blocks(run, in, L, k);
  const int32_t status =
      sspLayOutBlocks(blocks, {in.stateDim, in.diffuseDim, kSspEntriesNoRoom}, {e, c});
  if (status != 0) return status;
  L.parmsNumbered = k;
  return sspLayoutFinish(run, in, pool, L);
}

}  // namespace ssm
