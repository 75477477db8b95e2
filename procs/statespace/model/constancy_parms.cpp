// The dependency marks of the PARMS parameters in their derivative blocks: which STATE, TREND
// and IRREG declarations each parameter's covariance element lists touch, and whether the
// parameter enters a transition or a covariance that varies over time.
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/deriv_blocks.h"

namespace ssm {
namespace {

// Sets 1 at the list's declaration in the flag array of its source (arrays may be absent).
void markBySource(const SspDerivElementList& list, int32_t* stateFlags, int32_t* trendFlags,
                  int32_t* irregFlags) {
  if (list.count <= 0) return;
  int32_t* flags = list.source == kSspDerivSourceState   ? stateFlags
                   : list.source == kSspDerivSourceTrend ? trendFlags
                   : list.source == kSspDerivSourceIrreg ? irregFlags
                                                         : nullptr;
  if (flags != nullptr) flags[list.declIndex] = 1;
}

// Whether a flag marks a declaration whose `constant` test is 0.
template <class Constant>
bool marksVarying(const int32_t* flags, int32_t count, Constant constant) {
  for (int32_t i = 0; i < count && flags != nullptr; ++i)
    if (flags[i] != 0 && constant(i) == 0) return true;
  return false;
}

}  // namespace

void sspMarkParmDeps(SspContext& context) {
  for (int32_t k = 0; k < context.model.parmBlockCount && context.model.parmBlocks != nullptr;
       ++k) {
    SspBlock& b = context.model.parmBlocks[k];
    if (b.covCount > 0 || b.secondCovCount > 0) {
      for (int32_t i = 0; i < b.covListCount; ++i)
        markBySource(b.covLists[i], b.stateCovFlags, b.trendCovFlags, b.irregCovFlags);
      for (int32_t i = 0; i < b.secondCovListCount; ++i)
        if (b.secondCovLists[i].source == kSspDerivSourceState)
          markBySource(b.secondCovLists[i], b.stateCovFlags, nullptr, nullptr);
    }
    if (b.initCovCount > 0)
      for (int32_t i = 0; i < b.initCovListCount; ++i)
        markBySource(b.initCovLists[i], b.stateInitCovFlags, b.trendInitCovFlags,
                     b.irregInitCovFlags);
  }
}

void sspMarkVaryingParms(SspContext& context) {
  const SspContext& c = context;
  const auto stateTrans = [&](int32_t i) { return c.decls.stateDecls[i].transitionConstant; };
  const auto trendTrans = [&](int32_t i) { return c.decls.trendDecls[i].transitionConstant; };
  const auto stateCov = [&](int32_t i) { return c.decls.stateDecls[i].covariancesConstant; };
  const auto trendCov = [&](int32_t i) { return c.decls.trendDecls[i].covariancesConstant; };
  for (int32_t k = 0; k < c.model.parmBlockCount && c.model.parmBlocks != nullptr; ++k) {
    SspBlock& b = context.model.parmBlocks[k];
    const bool transition = marksVarying(b.stateTransFlags, c.decls.stateDeclCount, stateTrans) ||
                            marksVarying(b.trendTransFlags, c.decls.trendDeclCount, trendTrans);
    b.entersVaryingTransition = transition ? 1 : 0;
    b.transitionPerPoint = transition || (c.model.covTimeVarying != 0 && b.transCount > 0) ? 1 : 0;
    const bool covariance = (c.decls.deplagIndexedCount > 0 && b.covCount > 0) ||
                            marksVarying(b.stateCovFlags, c.decls.stateDeclCount, stateCov) ||
                            marksVarying(b.trendCovFlags, c.decls.trendDeclCount, trendCov);
    b.entersVaryingCovariance = covariance ? 1 : 0;
  }
}

}  // namespace ssm
