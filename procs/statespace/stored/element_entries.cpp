// System entries of the predefined STATE elements: transition patterns by kind, the cycle's
// rotation, the seasonal harmonics, constant covariance blocks and their copies, and the
// built-in parameters of dampings, periods and covariances.
#include "procs/statespace/stored/element_entries.h"

#include <vector>

#include "procs/statespace/model/fill_state.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

bool constant(SspExeSymbol* symbol, double value, int32_t fixed) {
  return symbol == nullptr && fixed != 0 && !rtIsMissing(value);
}

bool constantValues(const SspMatrixSpec& spec) {
  return spec.valuesFixed != 0 && spec.values != nullptr;
}

// The packed n x n covariance of a specification with constant values, by the rule both paths
// share (model/state_block_values.h). False, with nothing built, when the specification holds
// fewer values than its form needs.
bool constantCovariance(const SspMatrixSpec& spec, int32_t n, std::vector<double>& sigma) {
  // The statement's values, by rows.
  const SspCovValues cov{spec.form, spec.asFactor != 0, true, spec.values};
  if (!constantValues(spec) || spec.form == kSspFormNone || n < 1 ||
      spec.elementCount < sspCovValueCount(cov, n, spec.rank))
    return false;
  sigma.assign(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
  std::vector<double> dense(static_cast<size_t>(n) * n);
  return sspCovBlockFromValues(cov, n, spec.rank, true, sigma.data(), dense.data());
}

// The covariance parameters of a specification without values, numbered as both paths number
// them (model/builtin_parms.h) at the block's states from `at`, over a factor of `given` columns
// (RANK=, or COV1's ORDER=) or of the option's order n.
bool covarianceParameters(SspMatrixSpec& spec, int32_t g, int32_t at, int32_t role, int32_t given,
                          int32_t n, int32_t& k, SspModelPart& model) {
  SspRunParmCursor cursor{model, k};
  const int32_t columns = spec.form == kSspFormFull ? (given >= 1 ? given : n) : 1;
  const SspParmSlots slots{&spec.values, &spec.firstElementParameter};
  return sspNumberCovOption(sspRunParmStore(cursor),
                            {spec.form, spec.freeElements, columns, g, at, role, slots});
}

// The rows and coefficient parameters of an ARMA element of type 1 to 8 (the VARMA spec's
// sub-kind), laid out and numbered as on the main path.
int32_t armaTransition(int32_t g, int32_t e, SspTransitionRows& rows, int32_t& k,
                       SspModelPart& model) {
  SspElement& block = model.stateRecords[g];
  if (block.arma == nullptr) return kSspEntriesUnsupported;
  SspVarmaSpec& v = block.arma->spec;
  const int32_t n = block.seriesCount > 0 ? block.seriesCount : 1;
  if (v.subKind < 1 || v.subKind > 8) return kSspEntriesUnsupported;
  SspRunParmCursor cursor{model, k};
  return sspNumberVarmaBlock(sspRunParmStore(cursor), v, g, e, n, rows.sink(),
                             &block.transition.firstElementParameter)
             ? 0
             : kSspEntriesNoRoom;
}

}  // namespace

SspBuiltinParmStore sspRunParmStore(SspRunParmCursor& cursor) {
  return {&cursor, [](void* user) { return static_cast<SspRunParmCursor*>(user)->k; },
          [](void* user) -> double* {
            auto& c = *static_cast<SspRunParmCursor*>(user);
            if (c.model.parmValues == nullptr) c.noValues = true;
            return c.noValues ? nullptr : c.model.parmValues + c.k;
          },
          [](void* user, const SspBuiltinParmPlace& p) {
            auto& c = *static_cast<SspRunParmCursor*>(user);
            const int32_t at = c.k - c.model.namedParmCount;
            if (c.noValues || at < 0 || at >= c.model.unnamedParmCount ||
                c.model.unnamedParmRecords == nullptr)
              return false;
            c.model.unnamedParmRecords[at] = SspBuiltinParm{p, 0, 0};
            ++c.k;
            return true;
          }};
}

bool sspAppendTransitionEntry(SspRunSystem& system, int32_t row, int32_t column, double value) {
  SparseRows* t = system.transition;
  if (t == nullptr || row < 0 || row >= t->rows || system.entryCursor >= t->entryCount)
    return false;
  SparseRowSlot& slot = t->rowTable[row];
  if (slot.count == 0) slot.first = t->entries + system.entryCursor;
  t->entries[system.entryCursor++] = SparseEntry{column, value};
  ++slot.count;
  return true;
}

int32_t sspElementTransition(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model) {
  SspElement& block = model.stateRecords[g];
  const int32_t m = block.seriesCount > 0 ? block.seriesCount : 1;
  SspTransitionRows rows(system);
  switch (block.kind) {
    case kSspStateWhiteNoise:
      break;  // T = 0 on its rows
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateSeason:
      sspLayKindRows({block.kind, e, m, 0.0, 0.0, block.seasonLength, block.harmonicCount,
                      block.harmonics},
                     rows.sink());
      break;
    case kSspStateCycle: {
      const bool rhoConstant = constant(block.rhoSymbol, block.rhoValue, block.rhoFixed);
      const bool periodConstant =
          constant(block.periodSymbol, block.periodValue, block.periodFixed);
      block.rhoParm = block.periodParm = -1;
      SspRunParmCursor cursor{model, k};
      if (!sspNumberCycleParms(sspRunParmStore(cursor),
                               {g, e, !rhoConstant && block.rhoSymbol == nullptr,
                                !periodConstant && block.periodSymbol == nullptr, &block.rhoParm,
                                &block.periodParm, nullptr, nullptr}))
        return kSspEntriesNoRoom;
      SspKindRowsShape shape{block.kind, e, m, 1.0, 0.0, 0, 0, nullptr};
      sspCycleLayoutPair(rhoConstant ? &block.rhoValue : nullptr,
                         periodConstant ? &block.periodValue : nullptr, shape);
      sspLayKindRows(shape, rows.sink());
      break;
    }
    case kSspStateVarma:
      if (const int32_t status = armaTransition(g, e, rows, k, model)) return status;
      break;
    default:
      return kSspEntriesUnsupported;
  }
  return rows.ok() ? 0 : kSspEntriesNoRoom;
}

int32_t sspElementCovariance(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model) {
  SspElement& block = model.stateRecords[g];
  const int32_t m = block.seriesCount > 0 ? block.seriesCount : 1;
  const bool hasCov = block.cov.form != kSspFormNone || block.cov.elementCount > 0;
  if (hasCov) {
    if (!covarianceParameters(block.cov, g, e, kSspRoleDisturbanceCov, block.cov.rank, m, k, model))
      return kSspEntriesNoRoom;
    std::vector<double> sigma;
    if (constantCovariance(block.cov, m, sigma)) {
      // Its copies in Q and the stationary start of white noise and of a damped cycle in P*,
      // as both paths lay them out.
      const bool rhoConstant = constant(block.rhoSymbol, block.rhoValue, block.rhoFixed);
      SspPredefinedShape shape;
      shape.kind = block.kind;
      shape.seriesCount = m;
      shape.first = e;
      shape.fullForm = block.cov.form == kSspFormFull ? 1 : 0;
      shape.rho = block.kind == kSspStateCycle && rhoConstant ? &block.rhoValue : nullptr;
      shape.seasonLength = block.seasonLength;
      shape.harmonicCount = block.harmonicCount;
      shape.harmonics = block.harmonics;
      std::vector<double> initialBlock(sigma.size());
      sspWritePredefinedCov(shape, 1.0, 1, sigma.data(), initialBlock.data(), system.disturbanceCov,
                            system.initialCov);
    }
  }
  if (block.kind == kSspStateLocalLinear &&
      (block.slopeCov.form != kSspFormNone || block.slopeCov.elementCount > 0)) {
    if (!covarianceParameters(block.slopeCov, g, e + m, kSspRoleDisturbanceCov, block.slopeCov.rank,
                              m, k, model))
      return kSspEntriesNoRoom;
    std::vector<double> sigma;
    if (constantCovariance(block.slopeCov, m, sigma))
      sspPackedInsertBlock(system.disturbanceCov, e + m, sigma.data(), m);
  }
  return 0;
}

int32_t sspGeneralTransition(int32_t g, int32_t e, SspRunSystem& system, int32_t& k,
                             SspModelPart& model) {
  SspElement& block = model.stateRecords[g];
  SspMatrixSpec& t = block.transition;
  const int32_t w = block.width;
  const bool pattern =
      block.listedTransitionCount > 0 && block.listedTransitionPositions[0] != nullptr;
  if (t.form == kSspFormNone || t.elementCount <= 0) return 0;  // T = 0 there
  // Parameters first, numbered as both paths number them: the description's values become
  // their slots.
  SspRunParmCursor cursor{model, k};
  if (!sspNumberGeneralTransition(
          sspRunParmStore(cursor),
          {t.form, w, t.freeElements, g, e, {&t.values, &t.firstElementParameter}}))
    return kSspEntriesNoRoom;
  const bool fixed = constantValues(t);
  const int64_t needed = t.form == kSspFormIdentity   ? 1
                         : t.form == kSspFormDiagonal ? w
                                                      : int64_t{w} * w;
  if (fixed && t.elementCount < needed) return kSspEntriesShortValues;
  // A stored model's listed positions are outside input: each must lie in the block.
  if (!fixed && pattern)
    for (int32_t p = 0; p < block.listedTransitionCount; ++p) {
      const int32_t at = block.listedTransitionPositions[0][p];
      if (at < 0 || at >= (t.form == kSspFormFull ? w * w : w)) return kSspEntriesNoRoom;
    }
  SspTransitionRows rows(system);
  sspLayGeneralRows({t.form, e, w, t.values, fixed, pattern ? block.listedTransitionCount : 0,
                     block.listedTransitionPositions[0]},
                    rows.sink());
  return rows.ok() ? 0 : kSspEntriesNoRoom;
}

int32_t sspElementCovBlock(int32_t g, int32_t e, double* target, int32_t which, int32_t& k,
                           SspModelPart& model) {
  SspElement& block = model.stateRecords[g];
  SspMatrixSpec& spec = which == 0 ? block.cov : block.cov1;
  if (spec.form == kSspFormNone && spec.elementCount == 0) return 0;  // not given
  const int32_t width = which == 1 && spec.order > 0 ? spec.order : block.width;
  if (!covarianceParameters(spec, g, e, which == 0 ? kSspRoleDisturbanceCov : kSspRoleInitialCov,
                            which == 0 ? spec.rank : spec.order, width, k, model))
    return kSspEntriesNoRoom;
  std::vector<double> sigma;
  if (target != nullptr && constantCovariance(spec, width, sigma))
    sspPackedInsertBlock(target, e, sigma.data(), width);
  return 0;
}

int32_t sspElementInitialState(SspRunSystem& system, int32_t e, int32_t c, int32_t w, int32_t nd,
                               const double* loading, const double* mean) {
  const int32_t D = system.diffuseCount;
  const bool loads = D > 0 && nd > 0 && system.diffuseLoading != nullptr;
  if (e < 0 || e + w > system.stateDim || (loads && (c < 0 || c + nd > D)))
    return kSspEntriesNoRoom;
  // The main path's filler: the same rule over plain arrays.
  return sspFillStateLoading(loads ? system.diffuseLoading : nullptr, system.initialState, D, e, c,
                             w, loads ? nd : 0, loading, mean);
}

}  // namespace ssm
