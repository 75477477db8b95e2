// The regression estimates tables of the state space procedure.
#include "procs/statespace/output/regression_tables.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "procs/statespace/output/regression_table_writer.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

std::vector<SspRegressionTableRow> regressionRows(const SspContext& context) {
  std::vector<SspRegressionTableRow> rows;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspModelDecl& model = context.decls.modelDecls[m];
    // Responses with lagged-response terms have their lag coefficients first: their regression
    // coefficients start after them (the same column otherwise).
    const int32_t first = model.columnAfterLagStates;
    for (int32_t j = 0; j < model.regressionVariables.count; ++j)
      rows.push_back({sspOutSymbolName(model.response),
                      sspOutSymbolName(model.regressionVariables.items[j]), 0,
                      int64_t{first} + j});
  }
  return rows;
}

// The rows of FixedStateEstimates (fixed-state blocks) or StateRegressionEstimates (the
// state-regression coefficients, the last diffuse elements of a block).
std::vector<SspRegressionTableRow> blockRows(const SspStatementDecls& decls, bool fixedStates) {
  std::vector<SspRegressionTableRow> rows;
  for (int32_t b = 0; b < decls.stateDeclCount; ++b) {
    const SspStateDecl& block = decls.stateDecls[b];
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
    for (int32_t k = 0; k < count; ++k)
      rows.push_back({sspOutSymbolName(block.name), std::string(), k + 1, int64_t{first} + k});
  }
  return rows;
}

}  // namespace

bool sspIsFixedStateBlock(const SspStateDecl& block) { return block.noStateElements != 0; }

int32_t sspRegressionNameWidth(const SspStatementDecls& decls) {
  return std::max(1, std::max(decls.maxResponseNameWidth, decls.maxRegressorNameWidth));
}

SspRegressionView sspRegressionViewOf(const SspContext& context) {
  SspRegressionView view;
  view.ready = context.estimation.diffuseEstimates != nullptr &&
               context.estimation.diffuseCovariance != nullptr;
  if (!view.ready) return view;
  view.estimates = {context.estimation.diffuseEstimates, context.estimation.diffuseCovariance,
                    context.model.augDim};
  int32_t fixedCount = 0, stateRegressionBlocks = 0;
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    const SspStateDecl& block = context.decls.stateDecls[b];
    if (block.used == 0) continue;
    if (sspIsFixedStateBlock(block))
      fixedCount += block.width;
    else if (block.wColumns > 0)
      ++stateRegressionBlocks;
  }
  // The layout's regression column count also holds the fixed-state elements: the response
  // regressions are counted from the MODEL statements.
  int32_t regressionCount = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m)
    regressionCount += context.decls.modelDecls[m].regressionVariables.count;
  if (regressionCount > 0)
    view.regression = {true, sspRegressionNameWidth(context.decls), regressionCount,
                       regressionRows(context)};
  const int32_t itemWidth = context.decls.maxCompNameLen;
  if (fixedCount > 0)
    view.fixedState = {true, itemWidth, fixedCount, blockRows(context.decls, true)};
  // The size hint of the state-regression table is the fixed-state count, as for the table
  // before it.
  if (stateRegressionBlocks > 0)
    view.stateRegression = {true, itemWidth, fixedCount, blockRows(context.decls, false)};
  return view;
}

int32_t sspWriteRegressionTables(SspContext& context, const SspRegressionView& view) {
  if (context.options.noPrint != 0) return 0;
  void* manager = sspOutManager(context);
  if (manager == nullptr || !view.ready) return 0;
  const std::pair<SspRegressionTable, const SspRegressionTableView*> tables[] = {
      {SspRegressionTable::Regression, &view.regression},
      {SspRegressionTable::FixedState, &view.fixedState},
      {SspRegressionTable::StateRegression, &view.stateRegression}};
  for (const auto& [kind, table] : tables)
    if (table->shown)
      sspWriteRegressionTable(manager, kind, table->width, table->hint, table->rows,
                              view.estimates);
  return 0;
}

}  // namespace ssm
