// The regression estimates tables of the state space procedure.
#include "procs/statespace/ssm_out_regression.h"

#include <algorithm>

#include "procs/statespace/ssm_out_conventions.h"

namespace ssm {
namespace {

// The bound row of the three tables: two name cells, an element index and the statistics.
struct RegressionRow {
  int32_t first = -1;
  int32_t second = -1;
  int32_t* element = nullptr;
  double* estimate = nullptr;
  double* stdErr = nullptr;
  double* tValue = nullptr;
  double* probT = nullptr;
};

void statisticColumns(SspOutTable& t, RegressionRow& row) {
  row.estimate = t.estimate("Estimate", 1104);
  row.stdErr = t.estimate("StdErr", 1105);
  row.tValue = t.tValue("tValue", 1106);
  row.probT = t.pValue("Probt", 1107);
}

void fillStatistics(const SspContext& context, int32_t position, RegressionRow& row) {
  const double estimate = context.diffuseEstimates[position];
  const SspEstimateStats s =
      sspEstimateStats(estimate, sspPackedDiagonal(context.diffuseCovariance, position));
  *row.estimate = estimate;
  *row.stdErr = s.stdErr;
  *row.tValue = s.tValue;
  *row.probT = s.probT;
}

bool validPosition(const SspContext& context, int64_t position) {
  return position >= 0 && position < context.augDim;
}

void regressionTable(SspContext& context, void* manager, int32_t count) {
  int32_t width =
      std::max(1, std::max(context.maxResponseNameWidth, context.maxRegressorNameWidth));
  width = std::min(width, 32);
  SspOutTable t(manager, "RegressionEstimates", 1130, 1600, count);
  RegressionRow row;
  row.first = t.text("ResponseVariable", 1138, width);
  row.second = t.text("RegressionVariable", 1131, width);
  statisticColumns(t, row);
  t.publish("nuv.ssm.RegressionEstimates", 1130);
  for (int32_t m = 0; m < context.modelCount; ++m) {
    const SspModelDecl& model = context.modelDecls[m];
    // Responses with lagged-response terms have their lag coefficients first: their regression
    // coefficients start after them (the same column otherwise).
    const int32_t first = model.columnAfterLagStates;
    for (int32_t j = 0; j < model.regressionVariables.count; ++j) {
      if (!validPosition(context, int64_t{first} + j)) continue;
      t.setText(row.first, sspOutSymbolName(model.response));
      t.setText(row.second, sspOutSymbolName(model.regressionVariables.items[j]));
      fillStatistics(context, first + j, row);
      t.row();
    }
  }
  t.finish();
}

// FixedStateEstimates (fixed-state blocks) or StateRegressionEstimates (the state-regression
// coefficients, the last diffuse elements of a block).
void blockTable(SspContext& context, void* manager, bool fixedStates, int32_t hint) {
  const int32_t width = std::clamp(context.maxCompNameLen, 1, 32);
  SspOutTable t(manager, fixedStates ? "FixedStateEstimates" : "StateRegressionEstimates",
                fixedStates ? 1139 : 1171, fixedStates ? 1601 : 1631, hint);
  RegressionRow row;
  row.first = t.text("State", 1140, width);
  row.element = t.integer("ElementIndex", 1141);
  statisticColumns(t, row);
  t.publish(fixedStates ? "nuv.ssm.FixedStateEstimates" : "nuv.ssm.StateRegressionEstimates",
            fixedStates ? 1139 : 1171);
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& block = context.stateDecls[b];
    int32_t first = 0, count = 0;
    if (fixedStates) {
      // Every fixed-state block shows its elements, whether or not a response uses it.
      if (!sspIsFixedStateBlock(block)) continue;
      first = block.firstAugmentationColumn;
      count = block.width;
    } else {
      if (block.used == 0 || sspIsFixedStateBlock(block) || block.wColumns <= 0) continue;
      first = block.firstAugmentationColumn + (block.diffuseCount - block.wColumns);
      count = block.wColumns;
    }
    for (int32_t k = 0; k < count; ++k) {
      if (!validPosition(context, int64_t{first} + k)) continue;
      t.setText(row.first, sspOutSymbolName(block.name));
      *row.element = k + 1;
      fillStatistics(context, first + k, row);
      t.row();
    }
  }
  t.finish();
}

}  // namespace

bool sspIsFixedStateBlock(const SspStateDecl& block) { return block.noStateElements != 0; }

int32_t sspTabRegressionEstimates(SspContext& context) {
  if (context.noPrint != 0) return 0;
  void* manager = sspOutManager(context);
  if (manager == nullptr || context.diffuseEstimates == nullptr ||
      context.diffuseCovariance == nullptr)
    return 0;
  int32_t fixedCount = 0, stateRegressionBlocks = 0;
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& block = context.stateDecls[b];
    if (block.used == 0) continue;
    if (sspIsFixedStateBlock(block))
      fixedCount += block.width;
    else if (block.wColumns > 0)
      ++stateRegressionBlocks;
  }
  // The layout's regression column count also holds the fixed-state elements: the response
  // regressions are counted from the MODEL statements.
  int32_t regressionCount = 0;
  for (int32_t m = 0; m < context.modelCount; ++m)
    regressionCount += context.modelDecls[m].regressionVariables.count;
  if (regressionCount > 0) regressionTable(context, manager, regressionCount);
  if (fixedCount > 0) blockTable(context, manager, true, fixedCount);
  // The size hint of the state-regression table is the fixed-state count, as for the table
  // before it.
  if (stateRegressionBlocks > 0) blockTable(context, manager, false, fixedCount);
  return 0;
}

}  // namespace ssm
