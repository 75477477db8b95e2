// The expansion of a COMP on one element of its block into a loading over the block's whole
// width (its coefficient at the positions of the chosen series, zero elsewhere), and the test
// that a name stands for a TREND's state.
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

// The positions of series k in a TREND's state vector.
std::vector<int32_t> trendPositions(const SspTrendDecl& t, int32_t k) {
  switch (t.kind) {
    case kSspTrendRandomWalk:
      return {k};
    case kSspTrendLocalLinear:
    case kSspTrendDampedLocalLinear:
      // Each series takes two neighbouring states in these kinds and the COMP loads only the first
      // of them, so k = 3 gives position 6.
      return {2 * k};
    case kSspTrendPolySpline:
      return {k * t.order};
    case kSspTrendArma: {
      if (t.armaTerms == nullptr) return {k};
      const SspTrendArmaTerm& first = t.armaTerms[0];
      // Only the first term is read, so its span and differencing stand for every series. With d =
      // 1, sd = 1, a season length of 12 and a state span of 15, differencing is 13 and the offset
      // 2 when differencedNotDiffuse is set, which puts series k = 1 at 15 + 2 = 17.
      const int32_t differencing = first.d + first.seasonLength * first.sd;
      const int32_t offset =
          first.differencedNotDiffuse != 0 && differencing > 0 ? first.stateSpan - differencing : 0;
      return {k * first.stateSpan + offset};
    }
    default:  // decay and growth: both elements of the series
      return {2 * k, 2 * k + 1};
  }
}

}  // namespace

int32_t sspExpandCompLoadings(SspContext& context, const SspCompilerRef& compiler) {
  SspContext& c = context;
  for (int32_t i = 0; i < c.decls.compDeclCount; ++i) {
    SspCompDecl& comp = c.decls.compDecls[i];
    if (comp.element < 1) continue;
    const bool trend = comp.isTrend != 0;
    // An index past the end of its list must be skipped before the pointers below are formed from
    // it.
    if (trend ? comp.blockIndex >= c.decls.trendDeclCount
              : comp.blockIndex >= c.decls.stateDeclCount)
      continue;
    const SspStateDecl* state = trend ? nullptr : &c.decls.stateDecls[comp.blockIndex];
    const SspTrendDecl* trendDecl = trend ? &c.decls.trendDecls[comp.blockIndex] : nullptr;
    if ((trend ? trendDecl->used : state->used) == 0) continue;
    // A return of 1 here or below leaves the COMPs handled earlier in the loop already expanded.
    if (trend && comp.used != 0) return 1;
    const int32_t n = trend ? trendDecl->seriesCount : state->seriesCount;
    const int32_t width = trend ? trendDecl->width : state->width;
    if (n < comp.element) {
      sspMessage(c.host, kProcError, kMsgElementBeyondBlock,
                 {std::to_string(n), std::to_string(comp.element), sspSymbolName(comp.name)});
      sspFailStep(kSspEndStatement);
    }
    const int32_t k = comp.element - 1;
    // The element number is kept after the expansion, so a second call would return 1 here for a
    // COMP on a used STATE block wider than 1.
    if (comp.coefficientCount > 1) return 1;
    const std::vector<int32_t> positions =
        trend ? trendPositions(*trendDecl, k)
              : sspBlockSeriesPlaces(sspBlockSeriesShapeOf(*state), k);
    if (comp.coefficientSymbols.count <= 0) {
      // The value is read before its array is replaced. Only the series places are written
      // afterwards, so the zeros elsewhere must come from sspStepArray: width 4, position 2 and no
      // given value make 0, 0, 1, 0.
      const double value = comp.coefficientCount >= 1 && comp.coefficientValues != nullptr
                               ? comp.coefficientValues[0]
                               : 1.0;
      comp.coefficientValues = sspStepArray<double>(c, width);
      for (int32_t p : positions)
        if (p >= 0 && p < width) comp.coefficientValues[p] = value;
    } else {
      // The symbol is saved before the list is emptied, because the refill with zero symbols
      // starts again at slot 0.
      HostProgramSymbol* coefficient = comp.coefficientSymbols.items[0];
      comp.coefficientSymbols.count = 0;
      for (int32_t e = 0; e < width; ++e)
        compiler.ops->listAddVar(&comp.coefficientSymbols, c.zeroSymbol, compiler.compiler);
      for (int32_t p : positions)
        if (p >= 0 && p < comp.coefficientSymbols.count)
          comp.coefficientSymbols.items[p] = coefficient;
    }
    comp.coefficientCount = width;
  }
  return 0;
}

int32_t sspExpandCompLoadings(SspContext& context) {
  return sspExpandCompLoadings(context, SspCompilerRef{context.compiler, context.compilerOps});
}

}  // namespace ssm
