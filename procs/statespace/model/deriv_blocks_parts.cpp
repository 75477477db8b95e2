// Shared rules of the derivative block passes: dependence on one parameter, symbol vectors,
// the covariance amounts and the TREND and cycle contributions.
#include "procs/statespace/model/deriv_blocks_parts.h"

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/dependent_entries.h"
#include "statespace/season_block.h"

namespace ssm::deriv {

bool dependsOn(const HostProgramSymbol* symbol, HostProgramSymbol* parm,
               const SspContext& context) {
  // A missing symbol or parameter counts as no dependence, so callers can pass the symbol of an
  // option that was not given without testing it first.
  if (symbol == nullptr || parm == nullptr) return false;
  HostProgramSymbol* list[1] = {parm};
  return sspCountSymbolRefs(symbol, list, 1,
                            SspCompilerRef{context.compiler, context.compilerOps}) > 0;
}

void startVector(SspSymbolList& vector, HostProgramSymbol* parm, SspContext& context) {
  vector = SspSymbolList{};
  appendSymbol(vector, parm, context);
}

int32_t appendSymbol(SspSymbolList& vector, HostProgramSymbol* symbol, SspContext& context) {
  if (context.compilerOps->listAddVar(&vector, symbol, context.compiler) != 0)
    sspFailStep(kSspEndNoMemory);
  // The parameter sits at place 0 and is not counted, so the first symbol appended after it makes
  // the count 2 and gets value 0, the next gets 1. For the parameter itself the result is -1,
  // which startVector drops.
  return vector.count - 2;
}

int32_t predefinedCovAmount(const SspStateDecl& decl) {
  const int32_t w = decl.seriesCount;
  // In the identity form one symbol stands on the diagonal for each of the w series, hence w
  // entries; in other forms it is taken as one. A season repeats that amount for each of its
  // states: w = 2 in identity form with 3 season states gives 6.
  const int32_t amount = decl.cov.form == kSspFormIdentity ? w : 1;
  if (decl.kind != kSspStateSeason) return amount;
  return amount * static_cast<int32_t>(
                      ssnTrigSeasonStates(decl.seasonLength, {decl.harmonicCount, decl.harmonics}));
}

bool covServesInitial(const SspStateDecl& decl) {
  return sspCovServesInitial(
      {decl.kind, decl.dampingIsOne != 0, decl.varma != nullptr && decl.varma->diffuse == 0});
}

CycleDeps cycleDeps(const SspStateDecl& decl, HostProgramSymbol* parm, const SspContext& context) {
  CycleDeps deps;
  deps.damping = dependsOn(decl.rhoSymbol, parm, context);
  deps.period = dependsOn(decl.periodSymbol, parm, context);
  return deps;
}

// The amounts of the three symbols are summed, so a parameter that moves both a variance and the
// damping is counted once for each. The flags are set whatever the kind, even where the kind adds
// no amount.
TrendContribution trendContribution(const SspTrendDecl& decl, HostProgramSymbol* parm,
                                    const SspContext& context) {
  TrendContribution c;
  c.first = dependsOn(decl.varianceSymbol, parm, context);
  c.second = dependsOn(decl.slopeVarianceSymbol, parm, context);
  c.third = dependsOn(decl.dampingSymbol, parm, context);
  const int32_t n = decl.seriesCount;
  const bool finite = decl.diffuse == 0;
  const int32_t kind = decl.kind;
  const bool decayPair = kind == kSspTrendDecay || kind == kSspTrendGrowth;
  const bool ouPair = kind == kSspTrendDecayOu || kind == kSspTrendGrowthOu;
  // For a decay trend with n = 2 that is not diffuse, a dependent damping gives trans 2, initCov 2
  // and cov 6; a diffuse one leaves initCov at 0.
  if (c.third) {
    if (sspTrendDampingInTransition(kind)) {
      c.trans += n;
      if (finite) c.initCov += n;
      if (decayPair) c.cov += 3 * n;
      if (ouPair) c.cov += n;
    }
  }
  if (c.first) {
    switch (kind) {
      case kSspTrendRandomWalk:
      case kSspTrendLocalLinear:
        c.cov += n;
        break;
      case kSspTrendPolySpline:
        c.cov += 3 * n;
        break;
      case kSspTrendDampedLocalLinear:
      case kSspTrendDecayOu:
      case kSspTrendGrowthOu:
        c.cov += n;
        if (finite) c.initCov += n;
        break;
      case kSspTrendDecay:
      case kSspTrendGrowth:
        c.cov += 3 * n;
        if (finite) c.initCov += n;
        break;
      case kSspTrendArma: {
        const SspTrendArmaTerm& term = decl.armaTerms[0];
        int32_t e = term.stateSpan;
        // Differencing takes d + seasonLength * sd states, which leave the block when they are not
        // diffuse. With stateSpan 15, d = 1, sd = 1 and seasonLength 12, k is 13 and e falls to 2,
        // so packed is 3n, one lower triangle per series.
        const int32_t k = term.d + term.seasonLength * term.sd;
        if (term.differencedNotDiffuse != 0 && k > 0) e -= k;
        const int32_t packed = n * e * (e + 1) / 2;
        c.cov += packed;
        // Unlike the other kinds, this adds to the initial covariance without looking at the
        // diffuse flag.
        c.initCov += packed;
        break;
      }
      default:
        break;
    }
  }
  if (c.second && (kind == kSspTrendLocalLinear || kind == kSspTrendDampedLocalLinear)) {
    c.cov += n;
    // A damped slope that is not diffuse starts from its stationary variance q2 / (1 - phi^2).
    if (kind == kSspTrendDampedLocalLinear && finite) c.initCov += n;
  }
  return c;
}

}  // namespace ssm::deriv
