// Shaping of one TREND declaration for the state vector layout: the MODEL equations that list
// it, the settling of its value slots (free, parameter-dependent or fixed), and its width,
// diffuse count, non-zeros and flags by kind, with NODIFFUSE and CROSS= applied last.
#include <utility>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/model/state_layout_parts.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace ssm {

using namespace layout;

namespace {

// What became of one value slot.
enum class Slot { kFree, kParameter, kFixed, kVarying };

Slot settleSlot(HostProgramSymbol* symbol, double*& value, int32_t& fixed, SspContext& context) {
  if (symbol == nullptr) {
    if (value == nullptr || rtIsMissing(*value)) return Slot::kFree;
    fixed = 1;
    return Slot::kFixed;
  }
  // The parameter test comes first, so a symbol that depends on both the parameters and the
  // observations is reported as kParameter. Callers that must know about the observations have to
  // ask separately.
  if (dependsOnParms(symbol, context)) return Slot::kParameter;
  if (variesWithObs(symbol, context)) return Slot::kVarying;
  fixed = 1;
  // The value is written through the reference, so the declaration owns the result whether its
  // storage was there before or is allocated now. A symbol without storage yields a missing value
  // but still counts as fixed.
  if (value == nullptr) value = sspStepArray<double>(context, 1);
  *value = symbol->value != nullptr ? *symbol->value : rtMissingFromChar(u'.');
  return Slot::kFixed;
}

// The MODEL equations that list the trend; -1 when one lists it twice.
int32_t markUse(SspTrendDecl& decl, SspContext& context) {
  int32_t listing = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const int32_t uses = termUses(decl.name, context.decls.modelDecls[m]);
    // Refusing repeats keeps each MODEL's contribution at 0 or 1. The total is therefore the
    // number of MODELs that list the trend, and the array sized by it is filled exactly by the
    // second loop.
    if (uses > 1) {
      layoutError(context, kMsgTermTwice, {sspSymbolName(decl.name)});
      return -1;
    }
    listing += uses;
  }
  decl.used = decl.modelReferenceCount = listing;
  decl.modelReferences = listing > 0 ? sspStepArray<int32_t>(context, listing) : nullptr;
  int32_t next = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m)
    if (termUses(decl.name, context.decls.modelDecls[m]) > 0) decl.modelReferences[next++] = m;
  return 0;
}

}  // namespace

int32_t sspShapeTrendDecl(SspTrendDecl& decl, SspContext& context) {
  if (markUse(decl, context) != 0) return -1;
  if (decl.used == 0) {
    layoutWarning(context, kMsgNotUsed, {sspSymbolName(decl.name)});
    return 0;
  }
  // CROSS= symbols may vary with the observations but not with the parameters. The check precedes
  // the settling, so a refused trend ends the step before any slot is stored.
  for (int32_t k = 0; k < decl.crossSymbols.count; ++k)
    if (dependsOnParms(decl.crossSymbols.items[k], context))
      layoutFail(context, kMsgOptionDependsOnParms, {"CROSS=", sspSymbolName(decl.name)});

  int32_t freeValues = 0, parameterValues = 0;
  // Observation-dependent slots, parameter-dependent or not.
  bool varyingVariance = false, varyingDamping = false;
  auto varies = [&](HostProgramSymbol* symbol) {
    return symbol != nullptr && variesWithObs(symbol, context);
  };
  // Only free and parameter-dependent slots are counted. A varying slot adds to neither total, and
  // its effect is carried by the two varying flags.
  auto settle = [&](HostProgramSymbol* symbol, double*& value, int32_t& fixed) {
    const Slot slot = settleSlot(symbol, value, fixed, context);
    if (slot == Slot::kFree) ++freeValues;
    if (slot == Slot::kParameter) ++parameterValues;
    return slot;
  };
  auto settleFirst = [&] {
    // The variation is tested apart from settle, whose result hides it when the symbol also
    // depends on the parameters.
    varyingVariance |= varies(decl.varianceSymbol);
    return settle(decl.varianceSymbol, decl.varianceValue, decl.varianceFixed) == Slot::kFixed;
  };
  auto settleSecond = [&] {
    varyingVariance |= varies(decl.slopeVarianceSymbol);
    return settle(decl.slopeVarianceSymbol, decl.slopeVarianceValue, decl.slopeVarianceFixed) ==
           Slot::kFixed;
  };
  auto settleThird = [&] {
    varyingDamping |= varies(decl.dampingSymbol);
    return settle(decl.dampingSymbol, decl.dampingValue, decl.dampingFixed) == Slot::kFixed;
  };
  const int32_t pairDiffuse = decl.diffuse != 0 ? 2 : 1;

  switch (decl.kind) {
    case kSspTrendLocalLinear: {
      // Both calls are made before the results are combined. Joining them directly with a logical
      // and would skip the second slot whenever the first is not fixed, and its value and
      // parameter count would be lost.
      const bool first = settleFirst(), second = settleSecond();
      decl.width = sspTrendSeriesStateCount(decl.kind, decl.order);
      decl.diffuseCount = pairDiffuse;
      decl.transitionNonZeros = 3;
      decl.transitionConstant = decl.covariancesConstant = decl.transitionKnown = 1;
      decl.allFixed = first && second ? 1 : 0;
      break;
    }
    case kSspTrendDampedLocalLinear: {
      const bool first = settleFirst(), second = settleSecond(), third = settleThird();
      decl.width = sspTrendSeriesStateCount(decl.kind, decl.order);
      decl.diffuseCount = pairDiffuse;
      decl.transitionNonZeros = 3;
      decl.transitionConstant = decl.covariancesConstant = 1;
      // The damping factor stands in the transition matrix, so the matrix is known in advance only
      // if that slot is fixed, although it is constant over time either way.
      decl.transitionKnown = third ? 1 : 0;
      decl.variancesFixed = second && third ? 1 : 0;
      decl.allFixed = first && second && third ? 1 : 0;
      break;
    }
    case kSspTrendPolySpline: {
      const bool first = settleFirst();
      decl.width = decl.diffuseCount = sspTrendSeriesStateCount(decl.kind, decl.order);
      // The polynomial transition is upper triangular: order 3 gives 3 * 4 / 2 = 6 non-zeros.
      decl.transitionNonZeros = checkedCount(int64_t{decl.order} * (decl.order + 1) / 2);
      decl.transitionKnown = 1;
      decl.allFixed = decl.variancesFixed = first ? 1 : 0;
      break;
    }
    case kSspTrendDecay:
    case kSspTrendDecayOu:
    case kSspTrendGrowth:
    case kSspTrendGrowthOu: {
      const bool first = settleFirst(), third = settleThird();
      decl.width = sspTrendSeriesStateCount(decl.kind, decl.order);
      decl.diffuseCount = pairDiffuse;
      decl.transitionNonZeros = 2;
      decl.allFixed = decl.variancesFixed = first && third ? 1 : 0;
      break;
    }
    case kSspTrendArma: {
      const SspTrendArmaTerm& term = decl.armaTerms[0];
      varyingVariance |= varies(decl.varianceSymbol);
      const Slot slot = settle(decl.varianceSymbol, decl.varianceValue, decl.varianceFixed);
      // The active ARMA terms join the variance, if it is free, in the count of free values.
      freeValues += sspCountActiveTerms(term);
      const int32_t e = term.stateSpan;
      // This is the total order of differencing. With d = 1, a season length of 12 and sd = 1 it
      // is 1 + 12 = 13. If the state span were 14, the diffuse count below would be 14 under the
      // diffuse option, otherwise 13 or 14 by the term's flag; without any differencing it would
      // be 0.
      const int32_t k = term.d + term.seasonLength * term.sd;
      decl.width = e;
      decl.diffuseCount = decl.diffuse != 0                 ? e
                          : k == 0                          ? 0
                          : term.differencedNotDiffuse != 0 ? k
                                                            : e;
      decl.transitionNonZeros = checkedCount(3 * int64_t{e});
      decl.transitionConstant = decl.covariancesConstant = 1;
      decl.transitionKnown = term.arPolynomialCount == 0 ? 1 : 0;
      if (slot == Slot::kFree || slot == Slot::kParameter)
        for (int32_t s = 0; s < decl.seriesCount; ++s)
          decl.armaTerms[s].varianceDependsOnParameters = 1;
      break;
    }
    default: {
      const bool first = settleFirst();
      decl.width = decl.diffuseCount = decl.transitionNonZeros = 1;
      decl.transitionConstant = decl.covariancesConstant = decl.transitionKnown = 1;
      decl.allFixed = decl.variancesFixed = first ? 1 : 0;
      break;
    }
  }
  // A variance or damping that the program computes from each observation's data makes the
  // kind's constant matrices vary in time: the per-time rebuild must rewrite them, or the filter
  // would keep the first observation's value while the gradient follows every observation's.
  if (varyingVariance) decl.covariancesConstant = 0;
  if (varyingDamping) decl.transitionConstant = decl.covariancesConstant = 0;
  // This follows the switch because it overrides the diffuse count the kind has just set. ARMA
  // trends are left out, as their diffuse count comes from the differencing.
  if (decl.kind != kSspTrendArma && decl.noDiffuse != 0) {
    decl.diffuseCount = 0;
    decl.variancesFixed = 0;
    const bool twoInitial =
        decl.kind == kSspTrendLocalLinear || (decl.kind == kSspTrendPolySpline && decl.order > 1);
    // Initial variances that are not given become free values. A local linear trend with both of
    // its variances free thus goes from 2 free values to 4.
    if (decl.initialVariancesFixed == 0) freeValues += twoInitial ? 2 : 1;
    // Given initial variances: a name must be a program constant, which becomes its value.
    for (auto [symbol, value] : {std::pair{decl.fourthSymbol, &decl.fourthValue},
                                 std::pair{decl.fifthSymbol, &decl.fifthValue}}) {
      if (symbol == nullptr) continue;
      if (dependsOnParms(symbol, context) || variesWithObs(symbol, context))
        layoutFail(context, kMsgOptionDependsOnParms,
                   {"NODIFFUSE(COV1=)", sspSymbolName(decl.name)});
      int32_t fixed = 0;
      // After the check above the slot can only come out as fixed, so the pointer read below has
      // storage. The fixed flag is a local one because the result is not needed; the value itself
      // reaches the declaration through the pointer in the pair.
      settleSlot(symbol, *value, fixed, context);
      // The negated comparison refuses a NaN as well as a negative number, which a plain test for
      // less than zero would let through.
      if (!(**value >= 0.0))
        layoutFail(context, kMsgNegativeFixedVariance,
                   {"TREND", sspSymbolName(decl.name), sspSymbolName(symbol)});
    }
  }
  decl.seriesCount = 1;
  // The scaling comes last so that it acts on the final counts: a diffuse count cleared by
  // NODIFFUSE stays 0, and initial variances added there are multiplied too. With three CROSS=
  // symbols a width of 2 becomes 6 and 3 non-zeros become 9.
  if (const int32_t a = decl.crossSymbols.count; a > 0) {
    decl.width = checkedCount(int64_t{decl.width} * a);
    decl.diffuseCount = checkedCount(int64_t{decl.diffuseCount} * a);
    decl.transitionNonZeros = checkedCount(int64_t{decl.transitionNonZeros} * a);
    decl.seriesCount = a;
    // With matching on, the copies share one set of free values, so 2 stay 2; otherwise three
    // copies need 6. The parameter-dependent values are not scaled in either case.
    if (decl.match == 0) freeValues = checkedCount(int64_t{freeValues} * a);
  }
  decl.elementParameterCount = freeValues;
  decl.parameterDependentValues = parameterValues;
  return 0;
}

}  // namespace ssm
