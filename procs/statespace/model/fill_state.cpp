// The STATE block fillers: transition rows by block kind, the COV, COV1 and SLOPECOV blocks of
// Q and P0, the VARMA rows, the initial state and diffuse loading, and the numbering of the
// elements estimated directly. Values that depend on parameters are written as placeholders
// that the run path overwrites for every parameter vector.
#include "procs/statespace/model/fill_state.h"

#include <bit>
#include <cmath>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_steps.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

SspStateDecl& stateDecl(SspAssembly& a, int32_t block) { return a.context.decls.stateDecls[block]; }

// Numbers the free elements of a covariance option by the rule both run paths share: its values
// point at the element-parameter values from the current slot.
void numberCovariance(SspAssembly& a, SspCovarianceSpec& spec, int32_t block, int32_t b,
                      int32_t role, int32_t columns) {
  const SspParmSlots slots{&spec.values, &spec.firstElementParameter};
  sspNumberCovOption(sspAssemblyParmStore(a),
                     {spec.form, spec.freeElements, columns, block, b, role, slots});
}

// The current values of a fixed option's symbols into its value slots; message 236 and true
// when one is missing.
bool fetchFixedValues(SspAssembly& a, SspCovarianceSpec& spec, const SspStateDecl& d) {
  if (spec.symbols.count <= 0 || spec.values == nullptr) return false;
  const int32_t missing = sspFetchSymbolValues(spec.symbols.items, spec.symbols.count, spec.values);
  if (missing == 0) return false;
  sspMessage(a.context.host, kProcError, kMsgMissingFixedValue,
             {sspSymbolName(spec.symbols.items[missing - 1]), sspSymbolName(d.name)});
  return true;
}

// A0= and A1= given by program symbols: the layout allows only symbols that neither the
// parameters nor the observations move, so their values after the program's run are the
// block's initial mean and diffuse loading, as numbers given in the statement would be. Both
// run paths take them from here. 1 (message 236) when one is missing.
int32_t fixedStartValues(SspAssembly& a, SspStateDecl& d) {
  const auto fetch = [&](const SspSymbolList& list, double*& values) {
    if (values != nullptr || list.count <= 0) return 0;
    values = sspStepArray<double>(a.context, list.count);
    const int32_t missing = sspFetchSymbolValues(list.items, list.count, values);
    if (missing == 0) return 0;
    sspMessage(a.context.host, kProcError, kMsgMissingFixedValue,
               {sspSymbolName(list.items[missing - 1]), sspSymbolName(d.name)});
    return 1;
  };
  if (d.a0Count > 0 && d.a0Symbols.count == d.a0Count && fetch(d.a0Symbols, d.a0Values) != 0)
    return 1;
  if (d.a1Count > 0 && d.a1Symbols.count > 0 && d.a1Symbols.count == d.a1LoadingCount)
    return fetch(d.a1Symbols, d.a1Loading);
  return 0;
}

// The packed n x n block of an option's known values (the statement's, by rows), by the rule
// both run paths share (state_block_values.h).
std::vector<double> packedBlock(const SspCovarianceSpec& spec, int32_t n, int32_t rank) {
  std::vector<double> block(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
  std::vector<double> dense(static_cast<size_t>(n) * n);
  sspCovBlockFromValues({spec.form, spec.asFactor != 0, true, spec.values}, n, rank, true,
                        block.data(), dense.data());
  return block;
}

bool isUnassignedMarker(double value) {
  return std::bit_cast<uint64_t>(value) ==
         std::bit_cast<uint64_t>(rtMissingWithCode(kRtMissingCodeLetterA));
}

}  // namespace

int32_t sspFillGeneralTransition(SspAssembly& a, int32_t block, int32_t b) {
  SspStateDecl& d = stateDecl(a, block);
  const int32_t n = d.width;
  if (d.tElementCount <= 0 || d.tForm == kSspFormNone) return 0;
  sspNumberGeneralTransition(
      sspAssemblyParmStore(a),
      {d.tForm, n, d.tFreeElements, block, b, {&d.tValues, &d.tFirstElementParameter}});
  if (d.tValuesFixed != 0 && d.tSymbols.count > 0 && d.tValues != nullptr) {
    // A symbol that still holds the trial runs' marker was never assigned: a structural zero.
    // Any other missing value is a value the program failed to compute.
    sspFetchSymbolValues(d.tSymbols.items, d.tSymbols.count, d.tValues);
    for (int32_t k = 0; k < d.tSymbols.count; ++k) {
      if (!rtIsMissing(d.tValues[k])) continue;
      if (!isUnassignedMarker(d.tValues[k])) {
        sspMessage(a.context.host, kProcError, kMsgMissingFixedValue,
                   {sspSymbolName(d.tSymbols.items[k]), sspSymbolName(d.name)});
        return 1;
      }
      d.tValues[k] = 0.0;
    }
  }
  sspLayGeneralRows({d.tForm, b, n, d.tValues, d.tValuesFixed != 0, d.listedTransitionCount,
                     d.listedTransitionPositions[0]},
                    sspAssemblyRowSink(a));
  return 0;
}

int32_t sspFillStateCovariance(SspAssembly& a, int32_t block, int32_t b, double* target,
                               int32_t which) {
  SspStateDecl& d = stateDecl(a, block);
  SspCovarianceSpec& spec = which == 0 ? d.cov : d.cov1;
  if (spec.elementCount <= 0 || spec.form == kSspFormNone) return 0;
  int32_t n = d.width;
  int32_t k = spec.rank >= 1 ? spec.rank : n;
  if (which == 1) {
    k = spec.order >= 1 ? spec.order : n;
    if (d.a1Count > 0) n = k;
  }
  numberCovariance(a, spec, block, b, which == 0 ? kSspRoleDisturbanceCov : kSspRoleInitialCov,
                   spec.form == kSspFormFull ? k : 1);
  if (spec.valuesFixed == 0 || spec.values == nullptr || target == nullptr) return 0;
  if (fetchFixedValues(a, spec, d)) return 1;
  const std::vector<double> packed = packedBlock(spec, n, k);
  sspPlacePackedBlock(target, packed.data(), b, n);
  return 0;
}

int32_t sspFillSpecialStateCovariance(SspAssembly& a, int32_t block, int32_t b, double* Q,
                                      double* P0) {
  SspStateDecl& d = stateDecl(a, block);
  const int32_t w = d.seriesCount;
  SspCovarianceSpec& cov = d.cov;
  if (cov.elementCount > 0 && cov.form != kSspFormNone) {
    const int32_t k = cov.rank >= 1 ? cov.rank : w;
    numberCovariance(a, cov, block, b, kSspRoleDisturbanceCov, cov.form == kSspFormFull ? k : 1);
    if (cov.valuesFixed != 0 && cov.values != nullptr) {
      if (fetchFixedValues(a, cov, d)) return 1;
      // Its copies in Q and the stationary start of white noise and of a damped cycle in P0, as
      // both run paths lay them out.
      std::vector<double> packed = packedBlock(cov, w, k);
      std::vector<double> initial(packed.size());
      SspPredefinedShape shape;
      shape.kind = d.kind;
      shape.seriesCount = w;
      shape.first = b;
      shape.fullForm = cov.form == kSspFormFull ? 1 : 0;
      shape.rho = d.kind == kSspStateCycle && d.rhoFixed != 0 ? d.rhoValue : nullptr;
      shape.seasonLength = d.seasonLength;
      shape.harmonicCount = d.harmonicCount;
      shape.harmonics = d.harmonics;
      sspWritePredefinedCov(shape, 1.0, 1, packed.data(), initial.data(), Q, P0);
    }
  }
  if (d.kind != kSspStateLocalLinear) return 0;
  SspCovarianceSpec& slope = d.slopeCov;
  if (slope.elementCount <= 0 || slope.form == kSspFormNone) return 0;
  const int32_t k = slope.rank >= 1 ? slope.rank : w;
  numberCovariance(a, slope, block, b + w, kSspRoleDisturbanceCov,
                   slope.form == kSspFormFull ? k : 1);
  if (slope.valuesFixed == 0 || slope.values == nullptr || Q == nullptr) return 0;
  if (fetchFixedValues(a, slope, d)) return 1;
  const std::vector<double> packed = packedBlock(slope, w, k);
  sspPlacePackedBlock(Q, packed.data(), b + w, w);
  return 0;
}

int32_t sspFillVarmaStateRows(SspAssembly& a, int32_t block, int32_t b) {
  SspStateDecl& d = stateDecl(a, block);
  SspVarmaSpec* v = d.varma;
  if (v == nullptr) return 0;
  sspNumberVarmaBlock(sspAssemblyParmStore(a), *v, block, b, d.seriesCount, sspAssemblyRowSink(a),
                      &d.tFirstElementParameter);
  return 0;
}

int32_t sspFillStateLoading(double* diffuseLoading, double* initialState, int32_t d, int32_t b,
                            int32_t firstColumn, int32_t width, int32_t identityCount,
                            const double* a1Loading, const double* a0Values) {
  if (a0Values != nullptr && initialState != nullptr)
    for (int32_t i = 0; i < width; ++i) initialState[b + i] = a0Values[i];
  if (d < 1 || identityCount < 1 || diffuseLoading == nullptr) return 0;
  if (a1Loading != nullptr) {
    for (int32_t i = 0; i < width; ++i)
      for (int32_t j = 0; j < identityCount; ++j)
        diffuseLoading[static_cast<int64_t>(b + i) * d + firstColumn + j] =
            a1Loading[static_cast<int64_t>(i) * identityCount + j];
  } else {
    for (int32_t i = 0; i < identityCount && i < width; ++i)
      diffuseLoading[static_cast<int64_t>(b + i) * d + firstColumn + i] = 1.0;
  }
  return 0;
}

void sspZeroMissingInitialDiagonal(double* initialCov, int32_t b, int32_t width) {
  if (initialCov == nullptr) return;
  for (int32_t i = 0; i < width; ++i) {
    double& diagonal = sspPackedAt(initialCov, b + i, b + i);
    if (rtIsMissing(diagonal)) diagonal = 0.0;
  }
}

void sspFillKindRows(SspAssembly& a, int32_t block, int32_t b) {
  SspStateDecl& d = stateDecl(a, block);
  SspKindRowsShape shape{d.kind,          b,          d.seriesCount, 1.0, 0.0, d.seasonLength,
                         d.harmonicCount, d.harmonics};
  if (d.kind == kSspStateCycle)
    sspCycleLayoutPair(d.rhoFixed != 0 ? d.rhoValue : nullptr,
                       d.periodFixed != 0 ? d.periodValue : nullptr, shape);
  sspLayKindRows(shape, sspAssemblyRowSink(a));
}

void sspNumberCycleParms(SspAssembly& a, int32_t block, int32_t b) {
  SspStateDecl& d = stateDecl(a, block);
  d.rhoElementParameter = -1;
  d.periodElementParameter = -1;
  sspNumberCycleParms(sspAssemblyParmStore(a),
                      {block, b, d.rhoSymbol == nullptr && d.rhoFixed == 0,
                       d.periodSymbol == nullptr && d.periodFixed == 0, &d.rhoElementParameter,
                       &d.periodElementParameter, &d.rhoValue, &d.periodValue});
}

void sspCycleSymbolStarts(double* rho, double* period, int32_t block) {
  if (rho != nullptr && rtIsMissing(*rho)) *rho = 0.9;
  if (period != nullptr && (rtIsMissing(*period) || !(*period > 0.0))) *period = 3.0 * block + 10.0;
}

void sspCycleDefaults(SspAssembly& a, int32_t block) {
  SspStateDecl& d = stateDecl(a, block);
  const bool rhoGiven = d.rhoSymbol != nullptr && d.rhoFixed == 0;
  const bool periodGiven = d.periodSymbol != nullptr && d.periodFixed == 0;
  if (rhoGiven) d.rhoValue = d.rhoSymbol->value;
  if (periodGiven) d.periodValue = d.periodSymbol->value;
  sspCycleSymbolStarts(rhoGiven ? d.rhoValue : nullptr, periodGiven ? d.periodValue : nullptr,
                       block);
}

namespace {

// The assembly's hooks for the steps of one STATE block (model/state_block_steps.h), writing the
// block at its first state index b.
struct AssemblyStateSteps {
  SspAssembly& a;
  int32_t block;
  SspStateDecl& d;
  int32_t b;

  SspAssembledModel& model() { return a.context.model; }
  int32_t transition() {
    switch (d.kind) {
      case kSspStateGeneral:
        return sspFillGeneralTransition(a, block, b);
      case kSspStateVarma:
        return sspFillVarmaStateRows(a, block, b);
      case kSspStateCycle:
        sspNumberCycleParms(a, block, b);
        sspFillKindRows(a, block, b);
        return 0;
      default:
        sspFillKindRows(a, block, b);
        return 0;
    }
  }
  int32_t disturbanceCovariance() {
    if (d.kind == kSspStateGeneral)
      return sspFillStateCovariance(a, block, b, model().disturbanceCov, 0);
    return sspFillSpecialStateCovariance(a, block, b, model().disturbanceCov, model().initialCov);
  }
  int32_t initialCovariance() { return sspFillStateCovariance(a, block, b, model().initialCov, 1); }
  int32_t stateInput() {
    if (d.sinputCount > 0 && d.sinputValues != nullptr && model().stateInput != nullptr)
      for (int32_t i = 0; i < d.sinputCount && i < d.width; ++i)
        model().stateInput[b + i] = d.sinputValues[i];
    return 0;
  }
  int32_t startValues() {
    if (fixedStartValues(a, d) != 0) return 1;
    return sspFillStateLoading(model().diffuseLoading, model().initialState, model().augDim, b,
                               a.augColumn, d.width, d.diffuseCount - d.wColumns,
                               d.a1Count > 0 ? d.a1Loading : nullptr,
                               d.a0Count > 0 ? d.a0Values : nullptr);
  }
  void zeroMissingInitialDiagonal() {
    sspZeroMissingInitialDiagonal(model().initialCov, b, d.width);
  }
  void cycleStarts() { sspCycleDefaults(a, block); }
};

}  // namespace

int32_t sspAssembleStateBlock(SspAssembly& a, int32_t block) {
  SspStateDecl& d = a.context.decls.stateDecls[block];
  d.firstStateIndex = a.stateIndex;
  d.firstAugmentationColumn = a.augColumn;
  AssemblyStateSteps steps{a, block, d, a.stateIndex};
  return sspPlaceStateBlock(
      {d.kind == kSspStateGeneral, d.kind == kSspStateCycle, d.diffuseCount > 0 && d.wColumns == 0},
      steps);
}

}  // namespace ssm
