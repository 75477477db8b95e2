// The counting pass of a parameter's derivative block: how many transition entries, covariance
// elements and element lists depend on the parameter, the cycles it moves, its IRREG variances
// and COMP coefficients, and the rows that responses with lags or in the state form add.
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/deriv_blocks_parts.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

using namespace deriv;

namespace {

// Dependent symbols of a covariance list: the scalar form counts `scalarAmount` for its one
// symbol, the other forms 1 per dependent symbol.
int32_t covarianceElements(const SspCovarianceSpec& cov, int32_t scalarAmount,
                           HostProgramSymbol* parm, const SspContext& context) {
  int32_t count = 0;
  sspForEachDependentCovSymbol(
      cov.form, cov.symbols.count,
      [&](int32_t k) { return dependsOn(cov.symbols.items[k], parm, context); },
      [&](int32_t) { count += cov.form == kSspFormIdentity ? scalarAmount : 1; });
  return count;
}

void countGeneral(const SspStateDecl& decl, HostProgramSymbol* parm, SspBlock& block,
                  const SspContext& context) {
  sspForEachDependentTransitionEntry(
      sspTransitionSymbolsViewOf(decl),
      [&](int32_t k) { return dependsOn(decl.tSymbols.items[k], parm, context); },
      [&](const SspDependentTransitionEntry&) { ++block.transCount; });
  if (const int32_t n = covarianceElements(decl.cov, decl.width, parm, context); n > 0) {
    block.covCount += n;
    ++block.covListCount;
  }
  if (const int32_t n = covarianceElements(decl.cov1, decl.cov1.order, parm, context); n > 0) {
    block.initCovCount += n;
    ++block.initCovListCount;
  }
}

void countCycle(const SspStateDecl& decl, HostProgramSymbol* parm, SspBlock& block,
                const SspContext& context) {
  const int32_t w = decl.seriesCount;
  const CycleDeps deps = cycleDeps(decl, parm, context);
  if (deps.damping || deps.period) {
    ++block.cycleCount;
    block.transCount += 4 * w;
  }
  if (decl.cov.form == kSspFormNone) return;
  const bool initial = covServesInitial(decl);
  if (deps.damping) {
    const int32_t n = decl.continuousTime != 0 ? 2
                      : decl.cov.form == kSspFormFull && decl.cov.symbols.count > 0
                          ? decl.cov.symbols.count
                          : decl.cov.elementCount;
    block.covCount += n;
    ++block.covListCount;
    if (initial) {
      block.initCovCount += n;
      ++block.initCovListCount;
    }
    return;
  }
  if (decl.cov.symbols.count == 0) return;
  int32_t n = 0;
  if (decl.continuousTime != 0) {
    n = dependsOn(decl.cov.symbols.items[0], parm, context) ? 2 : 0;
  } else {
    const int32_t amount = 2 * (decl.cov.form == kSspFormIdentity ? w : 1);
    for (int32_t k = 0; k < decl.cov.symbols.count; ++k)
      if (dependsOn(decl.cov.symbols.items[k], parm, context)) n += amount;
  }
  if (n == 0) return;
  block.covCount += n;
  ++block.covListCount;
  if (initial) {
    block.initCovCount += n;
    ++block.initCovListCount;
  }
}

void countPredefined(const SspStateDecl& decl, HostProgramSymbol* parm, SspBlock& block,
                     const SspContext& context) {
  const int32_t amount = predefinedCovAmount(decl);
  int32_t n = 0;
  sspForEachDependentCovSymbol(
      decl.cov.form, decl.cov.symbols.count,
      [&](int32_t k) { return dependsOn(decl.cov.symbols.items[k], parm, context); },
      [&](int32_t) { n += amount; });
  if (n > 0) {
    block.covCount += n;
    ++block.covListCount;
    if (covServesInitial(decl)) {
      block.initCovCount += n;
      ++block.initCovListCount;
    }
  }
  if (decl.kind == kSspStateLocalLinear) {
    const int32_t w = decl.seriesCount;
    const int32_t slope = covarianceElements(decl.slopeCov, w, parm, context);
    if (slope > 0) {
      block.secondCovCount += slope;
      ++block.secondCovListCount;
    }
  }
}

void countResponses(HostProgramSymbol* parm, SspBlock& block, const SspContext& context) {
  const int32_t base = context.model.baseStateDim;
  if (context.decls.deplagIndexedCount > 0 && context.decls.deplagIndex != nullptr) {
    const SspDeplagIndex& index = *context.decls.deplagIndex;
    const bool covRows = block.covCount > 0, transRows = block.transCount > 0;
    for (int32_t r = 0; r < index.n; ++r) {
      if (index.takesPart[r] == 0) continue;
      if (covRows) {
        block.lagCovRows = 1;
        block.covCount += base + 1;
        block.lagCovExtra += base + 1;
      }
      if (transRows) {
        block.lagTransRows = 1;
        block.transCount += base;
        block.lagTransExtra += base;
      }
    }
    sspForEachDependentLagCoefficient(
        sspLagCoefficientSymbolsOf(index),
        [&](HostProgramSymbol* s) { return dependsOn(s, parm, context); },
        [&](int64_t, int32_t, HostProgramSymbol*) {
          ++block.transCount;
          ++block.lagTransExtra;
        });
  } else if (context.decls.stateFormResponseCount > 0) {
    const bool covRows = block.covCount > 0, transRows = block.transCount > 0;
    for (int32_t m = 0; m < context.decls.modelCount; ++m) {
      if (context.decls.modelDecls[m].distribute == 0) continue;
      if (covRows) {
        block.respCovRows = 1;
        block.covCount += base + 1;
        block.respCovExtra += base + 1;
      }
      if (transRows) {
        block.respTransRows = 1;
        block.transCount += base;
        block.respTransExtra += base;
      }
    }
  }
}

}  // namespace

void sspDerivCount(int32_t parmIndex, SspBlock& block, SspContext& context) {
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];
  for (int32_t s = 0; s < context.decls.stateDeclCount; ++s) {
    const SspStateDecl& decl = context.decls.stateDecls[s];
    if (!carriesState(decl)) continue;
    if (decl.kind == kSspStateGeneral)
      countGeneral(decl, parm, block, context);
    else if (decl.kind == kSspStateCycle)
      countCycle(decl, parm, block, context);
    else
      countPredefined(decl, parm, block, context);
  }
  for (int32_t t = 0; t < context.decls.trendDeclCount; ++t) {
    const SspTrendDecl& decl = context.decls.trendDecls[t];
    if (decl.used == 0) continue;
    const TrendContribution c = trendContribution(decl, parm, context);
    block.transCount += c.trans;
    block.covCount += c.cov;
    block.initCovCount += c.initCov;
    if (c.cov > 0) ++block.covListCount;
    if (c.initCov > 0) ++block.initCovListCount;
  }
  for (int32_t i = 0; i < context.decls.irregDeclCount; ++i) {
    const SspIrregDecl& decl = context.decls.irregDecls[i];
    if (decl.used == 0 || !dependsOn(decl.varianceSymbol, parm, context)) continue;
    if (decl.carriedInState != 0) {
      ++block.covCount;
      ++block.initCovCount;
      ++block.covListCount;
      ++block.initCovListCount;
    } else {
      ++block.irregCount;
    }
  }
  for (int32_t c = 0; c < context.decls.compDeclCount; ++c) {
    const SspCompDecl& decl = context.decls.compDecls[c];
    if (decl.used == 0) continue;
    for (int32_t k = 0; k < decl.coefficientSymbols.count; ++k)
      if (dependsOn(decl.coefficientSymbols.items[k], parm, context)) ++block.compCoefCount;
  }
  countResponses(parm, block, context);
}

}  // namespace ssm
