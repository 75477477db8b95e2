// The state vector layout's order: STATE and TREND shaping with their running totals, COMP
// linking, IRREG settling and the MODEL walk; then the model part's totals and the offsets of
// every declaration in the state vector and in the augmentation.
#include "procs/statespace/model/state_layout.h"

#include <vector>

#include "procs/statespace/model/decl_layout_blocks.h"
#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/model/response_places.h"
#include "procs/statespace/model/state_layout_parts.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

using namespace layout;

namespace {

void addState(const SspStateDecl& decl, SspContext& context, LayoutTotals& totals) {
  if (decl.noStateElements == 0) {
    totals.stateElements += decl.width;
    totals.baseAug += decl.diffuseCount;
  } else {
    totals.regAug += decl.diffuseCount;
    totals.regressionColumns += decl.diffuseCount;
    totals.baseAug += decl.diffuseCount;
  }
  totals.augColumns += decl.diffuseCount;
  totals.elementParms += decl.elementParameterCount;
  totals.transNonzeros += decl.transitionNonZeros;
  totals.blockLoadedAug += decl.wColumns;
  totals.loadedAug += decl.wColumns;
  if (decl.kind == kSspStateCycle) ++context.decls.cycleBlockCount;
  if (decl.transitionConstant == 0) totals.allTransConstant = false;
  if (decl.covariancesConstant == 0) totals.allCovConstant = false;
  if (decl.wColumns > 0 && decl.wGiven == 0) totals.hasLoadedAug = true;
  if (decl.kind == kSspStateGeneral && (decl.sinputCount > 0 || decl.sinputSymbols.count > 0)) {
    totals.hasStateInputs = true;
    if (decl.sinputSymbols.count > 0) totals.hasVaryingStateInputs = true;
  }
}

void addTrend(const SspTrendDecl& decl, LayoutTotals& totals) {
  totals.stateElements += decl.width;
  totals.baseAug += decl.diffuseCount;
  totals.augColumns += decl.diffuseCount;
  totals.transNonzeros += decl.transitionNonZeros;
  totals.elementParms += decl.elementParameterCount;
  if (decl.transitionConstant == 0) totals.allTransConstant = false;
  if (decl.covariancesConstant == 0) totals.allCovConstant = false;
}

void writeTotals(SspContext& context, const LayoutTotals& totals) {
  context.model.baseStateDim = checkedCount(totals.stateElements);
  context.model.stateDim = checkedCount(totals.stateElements + totals.extraStates);
  context.model.augDim = checkedCount(totals.augColumns);
  context.model.baseAugDim = checkedCount(totals.baseAug);
  context.model.regAugCount = checkedCount(totals.regAug);
  context.decls.regressionColumnCount = checkedCount(totals.regressionColumns);
  context.model.responseStateRegCount = checkedCount(totals.responseStateReg);
  context.model.transNonzeroCount = checkedCount(totals.transNonzeros);
  context.model.loadedAugCount = checkedCount(totals.loadedAug);
  context.model.blockLoadedAugCount = checkedCount(totals.blockLoadedAug);
  context.model.hasLoadedAug = totals.hasLoadedAug ? 1 : 0;
  context.model.hasStateInputs = totals.hasStateInputs ? 1 : 0;
  context.model.hasVaryingStateInputs = totals.hasVaryingStateInputs ? 1 : 0;
  context.model.covTimeVarying = totals.allCovConstant ? 0 : 1;
  context.model.transTimeVarying = totals.allTransConstant ? 0 : 1;
  context.model.parmBlockCount = context.decls.parmSymbols.count;
  context.model.elementParmCount = checkedCount(totals.elementParms);
  context.model.totalParmCount =
      checkedCount(int64_t{context.model.parmBlockCount} + context.model.elementParmCount);
}

// The offsets of the blocks in the layout's order (the assembly writes the system in the same
// walk), then the responses' columns and states.
struct OffsetBlocks : SspDeclLayoutBlocks {
  SspContext& context;

  int32_t placeElement(int32_t g, const SspLayoutCursor& at) {
    return placeAt(decls.stateDecls[g], at);
  }
  int32_t placeTrend(int32_t t, const SspLayoutCursor& at) {
    return placeAt(decls.trendDecls[t], at);
  }
  int32_t placeIrregular(int32_t i, const SspLayoutCursor& at) {
    SspIrregDecl& decl = decls.irregDecls[i];
    if (decl.carriedInState != 0) decl.stateIndex = at.state;
    return 0;
  }
  int32_t placeResponses(SspLayoutCursor& at);

  template <class Decl>
  static int32_t placeAt(Decl& decl, const SspLayoutCursor& at) {
    decl.firstStateIndex = at.state;
    decl.firstAugmentationColumn = at.column;
    return 0;
  }
};

// The responses' columns in model order, as the assembly lays them. A response that carries its
// signal in the state (DISTRIBUTE) owns one state after the components', in model order: the
// derivative blocks, built before the system is assembled, place that state's rows, so its
// index is known from here on.
int32_t OffsetBlocks::placeResponses(SspLayoutCursor& at) {
  std::vector<SspResponsePlace> places;
  const int32_t status =
      placeResponseColumns({context.model.stateDim, context.model.augDim, -1}, at, places);
  if (status != 0) return status;
  if (stateForm())
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      if (places[m].ownState >= 0)
        context.decls.modelDecls[m].responseStateIndex = places[m].ownState;
  // Each lag term points at the lag state of the lagged response: first lag state + lag - 1.
  if (SspDeplagIndex* index = context.decls.deplagIndex; index != nullptr)
    sspPlaceLagStates(sspLagStatesOf(*index), context.model.baseStateDim);
  return 0;
}

// The totals cover every block, so each fits.
void assignOffsets(SspContext& context) {
  OffsetBlocks blocks{{context.decls}, context};
  int32_t state = 0, column = 0;
  sspLayOutBlocks(blocks, {context.model.stateDim, context.model.augDim, -1}, {state, column});
}

}  // namespace

SspPlacement sspLayoutTrendPlacement(const SspContext& context, int32_t index) {
  const SspTrendDecl& trend = context.decls.trendDecls[index];
  SspPlacement placement{};
  placement.used = placement.blockUsed = trend.used != 0 ? 1 : 0;
  placement.refersToTrend = 1;
  placement.width = trend.width;
  placement.diffuseCount = trend.diffuseCount;
  placement.firstState = trend.firstStateIndex;
  placement.firstColumn = trend.firstAugmentationColumn;
  return placement;
}

SspPlacement sspLayoutCompPlacement(const SspContext& context, int32_t index) {
  const SspCompDecl& comp = context.decls.compDecls[index];
  SspPlacement placement{};
  if (comp.isTrend != 0) {
    placement = sspLayoutTrendPlacement(context, comp.blockIndex);
  } else {
    const SspStateDecl& block = context.decls.stateDecls[comp.blockIndex];
    placement.blockUsed = block.used != 0 ? 1 : 0;
    placement.width = block.width;
    placement.diffuseCount = block.diffuseCount;
    placement.firstState = block.firstStateIndex;
    placement.firstColumn = block.firstAugmentationColumn;
  }
  placement.used = comp.used != 0 ? 1 : 0;
  return placement;
}

int32_t sspLayoutStateVector(SspContext& context) {
  context.decls.cycleBlockCount = 0;
  LayoutTotals totals;
  for (int32_t k = 0; k < context.decls.stateDeclCount; ++k) {
    SspStateDecl& decl = context.decls.stateDecls[k];
    if (const int32_t result = sspShapeStateDecl(decl, context); result != 0) return result;
    if (decl.used != 0) addState(decl, context, totals);
  }
  for (int32_t k = 0; k < context.decls.trendDeclCount; ++k) {
    SspTrendDecl& decl = context.decls.trendDecls[k];
    if (const int32_t result = sspShapeTrendDecl(decl, context); result != 0) return result;
    if (decl.used != 0) addTrend(decl, totals);
  }
  linkComps(context);
  settleIrregs(context, totals);
  if (const int32_t result = walkModels(context, totals); result != 0) return result;
  writeTotals(context, totals);
  assignOffsets(context);
  return 0;
}

}  // namespace ssm
