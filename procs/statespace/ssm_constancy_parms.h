// The dependency marks of the PARMS parameters, read from and written to their derivative
// blocks: which STATE, TREND and IRREG declarations each parameter's covariance lists touch, and
// whether the parameter enters a transition or covariance that varies over time. Written over
// the block type (the derivative block record and its element lists, with their field names) so
// that it serves whichever file defines that record.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"
#include "procs/statespace/ssm_decl_components.h"

namespace ssm {

// Sources of a derivative element list.
inline constexpr int32_t kSspDerivSourceState = 0;
inline constexpr int32_t kSspDerivSourceTrend = 1;
inline constexpr int32_t kSspDerivSourceIrreg = 2;

namespace parm_marks {

// Sets 1 at the list's declaration in the flag array of its source (arrays may be absent).
template <class List>
void markBySource(const List& list, int32_t* stateFlags, int32_t* trendFlags, int32_t* irregFlags) {
  if (list.elementCount <= 0) return;
  int32_t* flags = list.source == kSspDerivSourceState   ? stateFlags
                   : list.source == kSspDerivSourceTrend ? trendFlags
                   : list.source == kSspDerivSourceIrreg ? irregFlags
                                                         : nullptr;
  if (flags != nullptr) flags[list.declarationIndex] = 1;
}

}  // namespace parm_marks

// For each PARMS parameter: the declarations whose disturbance covariance (and, for STATE
// blocks, whose second covariance) its lists touch, and those whose initial covariance they
// touch.
template <class Block>
void sspMarkParmDeps(SspContext& context, Block* blocks) {
  for (int32_t k = 0; k < context.parmBlockCount && blocks != nullptr; ++k) {
    Block& b = blocks[k];
    if (b.covCount > 0 || b.secondCovCount > 0) {
      for (int32_t i = 0; i < b.covListCount; ++i)
        parm_marks::markBySource(b.covLists[i], b.stateCovFlags, b.trendCovFlags, b.irregCovFlags);
      for (int32_t i = 0; i < b.secondCovListCount; ++i)
        if (b.secondCovLists[i].source == kSspDerivSourceState)
          parm_marks::markBySource(b.secondCovLists[i], b.stateCovFlags, nullptr, nullptr);
    }
    if (b.initCovCount > 0)
      for (int32_t i = 0; i < b.initCovListCount; ++i)
        parm_marks::markBySource(b.initCovLists[i], b.stateInitCovFlags, b.trendInitCovFlags,
                                 b.irregInitCovFlags);
  }
}

// For each PARMS parameter: whether it enters a transition that is not constant over time (or
// any transition of a model whose covariances vary), and whether it enters a covariance that
// varies (every covariance when DEPLAG lags are indexed).
template <class Block>
void sspMarkVaryingParms(SspContext& context, Block* blocks) {
  const auto marked = [](const int32_t* flags, int32_t count, auto constant) {
    for (int32_t i = 0; i < count && flags != nullptr; ++i)
      if (flags[i] != 0 && constant(i) == 0) return true;
    return false;
  };
  const auto stateTrans = [&](int32_t i) { return context.stateDecls[i].transitionConstant; };
  const auto trendTrans = [&](int32_t i) { return context.trendDecls[i].transitionConstant; };
  const auto stateCov = [&](int32_t i) { return context.stateDecls[i].covariancesConstant; };
  const auto trendCov = [&](int32_t i) { return context.trendDecls[i].covariancesConstant; };
  for (int32_t k = 0; k < context.parmBlockCount && blocks != nullptr; ++k) {
    Block& b = blocks[k];
    b.entersVaryingTransition =
        marked(b.stateTransFlags, context.stateDeclCount, stateTrans) ||
                marked(b.trendTransFlags, context.trendDeclCount, trendTrans)
            ? 1
            : 0;
    b.transitionPerPoint =
        b.entersVaryingTransition != 0 || (context.covTimeVarying != 0 && b.transCount > 0) ? 1 : 0;
    b.entersVaryingCovariance = (context.deplagIndexedCount > 0 && b.covCount > 0) ||
                                        marked(b.stateCovFlags, context.stateDeclCount, stateCov) ||
                                        marked(b.trendCovFlags, context.trendDeclCount, trendCov)
                                    ? 1
                                    : 0;
  }
}

}  // namespace ssm
