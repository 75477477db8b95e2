// What the passes of the derivative blocks share: the dependence of a symbol on one parameter,
// the symbol vectors, which declarations take part, and the contributions of a TREND and of a
// cycle, so that the counting pass and the passes that fill the block agree.
#pragma once

#include <cstdint>

#include "procs/statespace/model/deriv_blocks.h"

namespace ssm::deriv {

// Whether `symbol` depends on PARMS parameter `parm`.
bool dependsOn(const HostProgramSymbol* symbol, HostProgramSymbol* parm, const SspContext& context);

// Starts a vector with the parameter; appends a symbol and gives its value symbol (its place
// after the parameter).
void startVector(SspSymbolList& vector, HostProgramSymbol* parm, SspContext& context);
int32_t appendSymbol(SspSymbolList& vector, HostProgramSymbol* symbol, SspContext& context);

// A used STATE block that carries state elements.
inline bool carriesState(const SspStateDecl& decl) {
  return decl.used != 0 && decl.noStateElements == 0;
}

// The amount one dependent disturbance-covariance symbol adds for a predefined kind.
int32_t predefinedCovAmount(const SspStateDecl& decl);
// Whether a block's own disturbance covariance serves as its initial covariance (selector 1),
// by the rule both run paths share (sspCovServesInitial).
bool covServesInitial(const SspStateDecl& decl);

// Cycle facts for one parameter.
struct CycleDeps {
  bool damping = false;
  bool period = false;
};
CycleDeps cycleDeps(const SspStateDecl& decl, HostProgramSymbol* parm, const SspContext& context);

// What a used TREND adds for one parameter.
struct TrendContribution {
  int32_t trans = 0;
  int32_t cov = 0;
  int32_t initCov = 0;
  bool first = false, second = false, third = false;  // which value symbols depend
};
TrendContribution trendContribution(const SspTrendDecl& decl, HostProgramSymbol* parm,
                                    const SspContext& context);

}  // namespace ssm::deriv
