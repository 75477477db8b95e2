// Constancy of the observation and state sides of the model, the list of STATE variance
// parameters and the flags that say which matrices each element parameter enters. A symbol
// varies when it is a data-set variable or the program computes it from one.
#include "procs/statespace/model/constancy.h"

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {
namespace {

SspCompilerRef compilerOf(const SspContext& c) { return {c.compiler, c.compilerOps}; }

bool anyVaries(const SspSymbolList& list, const SspCompilerRef& compiler) {
  for (int32_t k = 0; k < list.count; ++k)
    if (sspSymbolVaries(list.items[k], compiler)) return true;
  return false;
}

bool varies(HostProgramSymbol* symbol, const SspCompilerRef& compiler) {
  return symbol != nullptr && sspSymbolVaries(symbol, compiler);
}

bool refersToParms(const SspContext& c, HostProgramSymbol* symbol) {
  return c.decls.parmSymbols.count > 0 &&
         sspCountSymbolRefs(symbol, c.decls.parmSymbols.items, c.decls.parmSymbols.count,
                            compilerOf(c)) > 0;
}

bool compConsidered(const SspCompDecl& comp, int32_t allComps) {
  return allComps != 0 || comp.used != 0;
}

// Whether some PARMS parameter has COMP coefficient derivative entries.
bool parmsEnterCompCoefficients(const SspContext& c) {
  if (c.model.parmBlocks != nullptr) {
    for (int32_t k = 0; k < c.model.parmBlockCount; ++k)
      if (sspParmCompCoefCount(c, k) > 0) return true;
    return false;
  }
  for (int32_t i = 0; i < c.decls.compDeclCount; ++i) {
    const SspCompDecl& comp = c.decls.compDecls[i];
    for (int32_t k = 0; k < comp.coefficientSymbols.count; ++k)
      if (refersToParms(c, comp.coefficientSymbols.items[k])) return true;
  }
  return false;
}

}  // namespace

int32_t sspObservationConstant(SspContext& context, int32_t allComps) {
  SspContext& c = context;
  const SspCompilerRef compiler = compilerOf(c);
  bool coefficientSymbols = false;
  for (int32_t i = 0; i < c.decls.compDeclCount; ++i)
    if (compConsidered(c.decls.compDecls[i], allComps) &&
        c.decls.compDecls[i].coefficientSymbols.count > 0)
      coefficientSymbols = true;
  if (coefficientSymbols && parmsEnterCompCoefficients(c)) return 0;
  if (c.decls.parmSymbols.count > 0) {
    for (int32_t i = 0; i < c.decls.irregDeclCount; ++i) {
      const SspIrregDecl& irreg = c.decls.irregDecls[i];
      if (irreg.used != 0 && varies(irreg.varianceSymbol, compiler) &&
          refersToParms(c, irreg.varianceSymbol))
        return 0;
    }
  }
  return 1;
}

int32_t sspStateConstant(SspContext& context) {
  SspContext& c = context;
  const SspCompilerRef compiler = compilerOf(c);
  for (int32_t i = 0; i < c.decls.stateDeclCount; ++i) {
    const SspStateDecl& d = c.decls.stateDecls[i];
    if (d.used == 0) continue;
    if (d.sinputCount > 0 && d.sinputFixed == 0) return 0;
    if (d.wColumns > 0 && d.wGiven == 0) return 0;
    if (d.tValuesFixed == 0 && anyVaries(d.tSymbols, compiler)) return 0;
    if (d.cov.valuesFixed == 0 && anyVaries(d.cov.symbols, compiler)) return 0;
    if (d.kind == kSspStateLocalLinear && d.slopeCov.valuesFixed == 0 &&
        anyVaries(d.slopeCov.symbols, compiler))
      return 0;
    if (d.kind == kSspStateCycle &&
        (varies(d.rhoSymbol, compiler) || varies(d.periodSymbol, compiler)))
      return 0;
  }
  for (int32_t i = 0; i < c.decls.trendDeclCount; ++i) {
    const SspTrendDecl& t = c.decls.trendDecls[i];
    if (t.used == 0) continue;
    if (varies(t.varianceSymbol, compiler) || varies(t.dampingSymbol, compiler)) return 0;
    if ((t.kind == kSspTrendLocalLinear || t.kind == kSspTrendDampedLocalLinear) &&
        varies(t.slopeVarianceSymbol, compiler))
      return 0;
  }
  return 1;
}

int32_t sspListVarianceParms(SspContext& context) {
  SspContext& c = context;
  const auto isVariance = [&](const SspElementParm& e) {
    if (e.parmClass != 0 || e.ownerKind != kSspOwnerState || e.role != kSspRoleDisturbanceCov)
      return false;
    const SspStateDecl& d = c.decls.stateDecls[e.ownerIndex];
    if (d.kind == kSspStateVarma) return false;
    if (d.kind == kSspStateCycle)
      return d.continuousTime == 0 && d.rhoFixed != 0 && d.rhoValue != nullptr &&
             *d.rhoValue == 1.0;
    return true;
  };
  int32_t count = 0;
  for (int32_t k = 0; k < c.model.elementParmCount; ++k)
    count += isVariance(c.model.elementParms[k]) ? 1 : 0;
  if (count <= 0) return 0;
  c.model.varianceParmCount = count;
  c.model.varianceParms = sspStepArray<int32_t>(c, count);
  int32_t next = 0;
  for (int32_t k = 0; k < c.model.elementParmCount; ++k)
    if (isVariance(c.model.elementParms[k]))
      c.model.varianceParms[next++] = c.model.parmBlockCount + c.model.elementParms[k].slot;
  const int64_t m = c.model.stateDim;
  if (m > 0) c.model.varianceWork = sspStepArray<double>(c, m * (m + 1) / 2);
  return 0;
}

void sspClassifyElementParms(SspContext& context) {
  SspContext& c = context;
  for (int32_t k = 0; k < c.model.elementParmCount; ++k) {
    SspElementParm& e = c.model.elementParms[k];
    int32_t& T = e.affectsTransition;
    int32_t& Q = e.affectsDisturbanceCov;
    int32_t& P0 = e.affectsInitialCov;
    bool decayOrGrowthNuisance = false;
    switch (e.ownerKind) {
      case kSspOwnerState: {
        const SspStateDecl& d = c.decls.stateDecls[e.ownerIndex];
        switch (d.kind) {
          case kSspStateGeneral:
            T = e.role == kSspRoleTransition;
            Q = e.role == kSspRoleDisturbanceCov;
            P0 = e.role == kSspRoleInitialCov;
            break;
          case kSspStateWhiteNoise:
            Q = P0 = 1;
            break;
          case kSspStateCycle: {
            if (d.continuousTime != 0) e.spacingDependent = 1;
            const int32_t initial = d.dampingIsOne != 0 ? 0 : 1;
            if (e.parmClass == 2) {
              T = Q = 1;
              P0 = initial;
            } else if (e.parmClass == 1) {
              T = 1;
            } else {
              Q = 1;
              P0 = initial;
            }
            break;
          }
          case kSspStateVarma: {
            const bool ma = d.varma != nullptr && d.varma->q > 0;
            if (e.role == kSspRoleVarmaAr) {
              T = P0 = 1;
              Q = ma ? 1 : 0;
            } else {
              Q = P0 = 1;
            }
            if (d.varma != nullptr && d.varma->diffuse != 0) P0 = 0;
            break;
          }
          default:  // RW, LL, SEASON
            Q = 1;
            break;
        }
        break;
      }
      case kSspOwnerTrend: {
        const SspTrendDecl& t = c.decls.trendDecls[e.ownerIndex];
        const bool initialRole = e.role == kSspRoleTrendFourth || e.role == kSspRoleTrendFifth;
        const bool rate = e.role == kSspRoleTrendDamping && e.parmClass == 2;
        switch (t.kind) {
          case kSspTrendRandomWalk:
          case kSspTrendLocalLinear:
            (initialRole ? P0 : Q) = 1;
            break;
          case kSspTrendDampedLocalLinear:
            if (e.role == kSspRoleTrendDamping)
              T = P0 = 1;
            else if (e.role == kSspRoleTrendFourth)
              P0 = 1;
            else
              Q = 1;
            // The slope of a trend that is not diffuse starts from its stationary variance
            // q2 / (1 - phi^2), so the slope variance reaches the initial covariance as well.
            if (e.role == kSspRoleTrendSlopeVariance && t.diffuse == 0) P0 = 1;
            break;
          case kSspTrendPolySpline:
            e.spacingDependent = 1;
            (initialRole ? P0 : Q) = 1;
            break;
          // A GROWTH trend's initial covariance moves with its values as a DECAY's does: the
          // level's initial variance under NODIFFUSE is a value of its own, and a rate a
          // program or PARMS takes below 0 gives the second state its stationary variance
          // (with a rate of 0 or above that variance is 0, and its derivatives are too).
          case kSspTrendDecay:
          case kSspTrendDecayOu:
          case kSspTrendGrowth:
          case kSspTrendGrowthOu:
            e.spacingDependent = 1;
            Q = P0 = 1;
            T = rate ? 1 : 0;
            decayOrGrowthNuisance = !rate;
            break;
          case kSspTrendArma:
            Q = P0 = 1;
            T = e.role == kSspRoleTrendArma && e.parmClass == 2 ? 1 : 0;
            // A block whose every state is diffuse has no initial covariance of its own. A
            // difference carried in a state of its own (only those states diffuse) leaves the
            // ARMA states their stationary covariance, which moves with the variance and the
            // coefficients.
            if (t.diffuseCount >= t.width) P0 = 0;
            break;
          default:
            break;
        }
        break;
      }
      case kSspOwnerIrreg: {
        const SspIrregDecl& irreg = c.decls.irregDecls[e.ownerIndex];
        if (irreg.carriedInState != 0)
          Q = P0 = 1;
        else
          e.affectsIrregular = 1;
        break;
      }
      case kSspOwnerDeplag:
        T = 1;
        break;
      default:
        break;
    }
    if (decayOrGrowthNuisance) {
      e.perPointUpdate = 1;
      continue;
    }
    e.varyingModelTransition = T != 0 && c.model.covTimeVarying != 0 ? 1 : 0;
    e.perPointUpdate =
        e.spacingDependent != 0 || (Q != 0 && c.decls.deplagIndexedCount > 0) ? 1 : 0;
  }
}

}  // namespace ssm
