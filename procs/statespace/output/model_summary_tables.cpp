// ModelSummary, StateSummary and DiffuseStateSummary of the state space procedure.
#include "procs/statespace/output/model_summary_tables.h"

#include <algorithm>
#include <vector>

#include "procs/common/digit_width.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/regression_tables.h"

namespace ssm {
namespace {

// Responses carried in the state with their own diffuse element (DISTRIBUTE) appear in both
// summaries under their name with a suffix.
void aggregateRows(const SspContext& context, std::vector<SspSummaryRow>& rows) {
  if (context.stateFormResponseCount <= 0) return;
  for (int32_t m = 0; m < context.modelCount; ++m)
    if (context.modelDecls[m].distribute != 0)
      rows.push_back({sspAggregateRowName(sspSymbolName(context.modelDecls[m].response)), 1});
}

// The lagged-response states: per response with DEPLAG terms, the DEPLAG name and the number of
// lag states.
void deplagRows(const SspContext& context, std::vector<SspSummaryRow>& rows) {
  const SspDeplagIndex* index = context.deplagIndex;
  if (index == nullptr || context.deplagIndexedCount <= 0) return;
  for (int32_t m = 0; m < index->n; ++m)
    if (index->takesPart[m] != 0)
      rows.push_back({sspOutSymbolName(index->deplagName[m]), index->largestLagUsed[m]});
}

std::vector<SspSummaryRow> stateRows(const SspContext& context) {
  std::vector<SspSummaryRow> rows;
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& block = context.stateDecls[b];
    if (block.used != 0 && !sspIsFixedStateBlock(block))
      rows.push_back({sspOutSymbolName(block.name), block.width});
  }
  for (int32_t k = 0; k < context.trendDeclCount; ++k) {
    const SspTrendDecl& trend = context.trendDecls[k];
    if (trend.used != 0) rows.push_back({sspOutSymbolName(trend.name), trend.width});
  }
  for (int32_t k = 0; k < context.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = context.irregDecls[k];
    if (irreg.used != 0 && irreg.carriedInState != 0)
      rows.push_back({sspOutSymbolName(irreg.name), 1});
  }
  deplagRows(context, rows);
  aggregateRows(context, rows);
  return rows;
}

std::vector<SspSummaryRow> diffuseRows(const SspContext& context) {
  std::vector<SspSummaryRow> rows;
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& block = context.stateDecls[b];
    if (block.used != 0 && !sspIsFixedStateBlock(block) && block.diffuseCount > 0)
      rows.push_back({sspOutSymbolName(block.name), block.diffuseCount});
  }
  for (int32_t k = 0; k < context.trendDeclCount; ++k) {
    const SspTrendDecl& trend = context.trendDecls[k];
    if (trend.used != 0 && trend.diffuseCount > 0)
      rows.push_back({sspOutSymbolName(trend.name), trend.diffuseCount});
  }
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& block = context.stateDecls[b];
    if (block.used != 0 && sspIsFixedStateBlock(block))
      rows.push_back({sspOutSymbolName(block.name), block.diffuseCount});
  }
  for (int32_t m = 0; m < context.modelCount; ++m) {
    const SspSymbolList& variables = context.modelDecls[m].regressionVariables;
    for (int32_t j = 0; j < variables.count; ++j)
      rows.push_back({sspOutSymbolName(variables.items[j]), 1});
  }
  deplagRows(context, rows);
  aggregateRows(context, rows);
  return rows;
}

int32_t longestResponseOrRegressor(const SspContext& context) {
  return std::max(context.maxResponseNameWidth, context.maxRegressorNameWidth);
}

}  // namespace

void sspWriteStateSummaryTable(void* manager, bool diffuse, int32_t width,
                               const std::vector<SspSummaryRow>& rows) {
  if (manager == nullptr) return;
  const char* name = diffuse ? "DiffuseStateSummary" : "StateSummary";
  const int32_t label = diffuse ? 1454 : 1450;
  // Seven create records: the second label but no size hint.
  SspOutTable t(manager, name, label, diffuse ? 1613 : 1612, -1);
  const int32_t cell = t.text("SubSection", 1451, std::max(1, width));
  int32_t* dimension = t.integer("Dimension", 1453);
  t.publish(diffuse ? "nuv.ssm.DiffuseStateSummary" : "nuv.ssm.StateSummary", label);
  for (const SspSummaryRow& row : rows) {
    t.setText(cell, row.name);
    *dimension = row.dimension;
    t.row();
  }
  t.finish();
}

void sspWriteModelSummary(void* manager, const SspModelSummaryCounts& counts) {
  if (manager == nullptr) return;
  SspOutTable t(manager, "ModelSummary", hostOutputCatalogLabel(kSspMessageGroup, 1300, nullptr));
  const int32_t cell = t.text("ModelProperty", 1304, sspOutTextWidth({1301, 1302, 1303, 1305}));
  int32_t* value =
      t.writer().integerColumn("Value", hostOutputCatalogText(kSspMessageGroup, 7102), kColInteger,
                               procs::ucpDigitWidth(counts.widthBase));
  t.publish("nuv.ssm.ModelSummary", 1300);
  const int32_t rows[][2] = {{1301, counts.responses},
                             {1302, counts.states},
                             {1303, counts.diffuse},
                             {1305, counts.parameters}};
  for (const auto& row : rows) {
    t.setText(cell, sspOutText(row[0]));
    *value = row[1];
    t.row();
  }
  t.finish();
}

std::string sspAggregateRowName(const std::string& response) {
  const std::string name = response.substr(0, 32);
  return name + std::string("_AGGR").substr(0, 32 - name.size());
}

int32_t sspTabModelSummary(SspContext& context) {
  if (context.noPrint != 0) return 0;
  // Responses accumulated in the state (ACCUMULATE) keep a state element of their own that the
  // summary does not count among the model's states.
  const int32_t accumulated = context.lagFormResponseCount;
  sspWriteModelSummary(
      sspOutManager(context),
      {context.modelCount, accumulated > 0 ? context.stateDim - accumulated : context.stateDim,
       context.augDim, context.totalParmCount, std::max(context.stateDim, context.augDim)});
  return 0;
}

void sspTabStateSummary(SspContext& context) {
  if (context.noPrint != 0) return;
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  const bool aggregated = context.stateFormResponseCount > 0;
  const int32_t names = longestResponseOrRegressor(context);
  if (context.stateDim != 0) {
    const int32_t width =
        aggregated ? std::max(context.maxCompNameLen, names) + 5 : context.maxCompNameLen;
    sspWriteStateSummaryTable(manager, false, width, stateRows(context));
  }
  if (context.augDim != 0) {
    const int32_t width = std::max(context.maxCompNameLen, names) + (aggregated ? 5 : 0);
    sspWriteStateSummaryTable(manager, true, width, diffuseRows(context));
  }
}

}  // namespace ssm
