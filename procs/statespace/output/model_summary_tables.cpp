// ModelSummary, StateSummary and DiffuseStateSummary of the state space procedure.
#include "procs/statespace/output/model_summary_tables.h"

#include <algorithm>
#include <vector>

#include "procs/common/digit_width.h"
#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// The main path's declarations as the summaries see them.
SspSummaryModel summaryModel(const SspContext& context) {
  // The order of the pushes below is the order within each list; the row builders decide how the
  // lists follow one another. Declarations that are not used are left out of both summaries.
  SspSummaryModel m;
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    const SspStateDecl& block = context.decls.stateDecls[b];
    if (block.used != 0)
      m.states.push_back({sspOutSymbolName(block.name), block.width, block.diffuseCount,
                          sspIsFixedStateBlock(block)});
  }
  // The regression flag is false for trends, and the row builders do not look at it for them.
  for (int32_t k = 0; k < context.decls.trendDeclCount; ++k) {
    const SspTrendDecl& trend = context.decls.trendDecls[k];
    if (trend.used != 0)
      m.trends.push_back({sspOutSymbolName(trend.name), trend.width, trend.diffuseCount, false});
  }
  for (int32_t k = 0; k < context.decls.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = context.decls.irregDecls[k];
    // An irregular component gets a row only if it is carried in the state, where it counts as one
    // element.
    if (irreg.used != 0 && irreg.carriedInState != 0)
      m.irregulars.push_back(sspOutSymbolName(irreg.name));
  }
  for (int32_t r = 0; r < context.decls.modelCount; ++r) {
    // The variables are gathered response by response without removing duplicates, so a regressor
    // used by two responses is listed twice.
    const SspSymbolList& variables = context.decls.modelDecls[r].regressionVariables;
    for (int32_t j = 0; j < variables.count; ++j)
      m.regressors.push_back(sspOutSymbolName(variables.items[j]));
  }
  // The index can be absent, so it is tested before its size is read. A response that takes part
  // is listed with its largest lag as its dimension.
  const SspDeplagIndex* index = context.decls.deplagIndex;
  if (index != nullptr && context.decls.deplagIndexedCount > 0)
    for (int32_t r = 0; r < index->n; ++r)
      if (index->takesPart[r] != 0)
        m.deplags.push_back({sspOutSymbolName(index->deplagName[r]), index->largestLagUsed[r]});
  if (context.decls.stateFormResponseCount > 0)
    for (int32_t r = 0; r < context.decls.modelCount; ++r)
      if (context.decls.modelDecls[r].distribute != 0)
        m.aggregates.push_back(sspSymbolName(context.decls.modelDecls[r].response));
  return m;
}

// The rows both summaries end with: the lagged-response states, then the responses carried in
// the state with their own diffuse element, under their name with a suffix.
void closingRows(const SspSummaryModel& m, std::vector<SspSummaryRow>& rows) {
  rows.insert(rows.end(), m.deplags.begin(), m.deplags.end());
  for (const std::string& response : m.aggregates)
    rows.push_back({sspAggregateRowName(response), 1});
}

int32_t longestResponseOrRegressor(const SspStatementDecls& decls) {
  return std::max(decls.maxResponseNameWidth, decls.maxRegressorNameWidth);
}

// The longest name among the rows.
int32_t longestName(const std::vector<SspSummaryRow>& rows) {
  // An empty row list gives 0, which the table writer raises to a width of 1.
  size_t width = 0;
  for (const SspSummaryRow& row : rows) width = std::max(width, row.name.size());
  return static_cast<int32_t>(width);
}

}  // namespace

std::vector<SspSummaryRow> sspStateSummaryRows(const SspSummaryModel& m) {
  std::vector<SspSummaryRow> rows;
  // Regression blocks are left out here and appear only among the diffuse rows. With block A
  // (width 3, diffuse 2), regression block B (diffuse 0), trend T (width 2, diffuse 0) and
  // regressor x, this summary shows A 3 and T 2, while the diffuse one shows A 2, B 0 and x 1.
  for (const SspSummaryItem& block : m.states)
    if (!block.regression) rows.push_back({block.name, block.width});
  for (const SspSummaryItem& trend : m.trends) rows.push_back({trend.name, trend.width});
  for (const std::string& irregular : m.irregulars) rows.push_back({irregular, 1});
  closingRows(m, rows);
  return rows;
}

std::vector<SspSummaryRow> sspDiffuseSummaryRows(const SspSummaryModel& m) {
  std::vector<SspSummaryRow> rows;
  // The state blocks are walked twice, here for the ordinary ones and after the trends for the
  // regression ones, so one loop over both kinds would change the row order.
  for (const SspSummaryItem& block : m.states)
    if (!block.regression && block.diffuseCount > 0)
      rows.push_back({block.name, block.diffuseCount});
  for (const SspSummaryItem& trend : m.trends)
    if (trend.diffuseCount > 0) rows.push_back({trend.name, trend.diffuseCount});
  // Regression blocks come after the trends, with their diffuse count even when it is 0.
  for (const SspSummaryItem& block : m.states)
    if (block.regression) rows.push_back({block.name, block.diffuseCount});
  for (const std::string& variable : m.regressors) rows.push_back({variable, 1});
  // These rows are the same as in the state summary, with the same dimensions; no diffuse count is
  // tested for them.
  closingRows(m, rows);
  return rows;
}

void sspWriteStateSummaryTable(void* manager, bool diffuse, int32_t width,
                               const std::vector<SspSummaryRow>& rows) {
  // Callers may pass on the manager they got without testing it: without one nothing is written.
  if (manager == nullptr) return;
  const char* name = diffuse ? "DiffuseStateSummary" : "StateSummary";
  const int32_t label = diffuse ? 1454 : 1450;
  // Seven create records: the second label but no size hint.
  SspOutTable t(manager, name, label, diffuse ? 1613 : 1612, -1);
  // The column is never narrower than one character, even if the caller found no name to measure.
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
  // The width is measured over the same four texts that the rows below show, so a new row needs
  // its number in this list too.
  const int32_t cell = t.text("ModelProperty", 1304, sspOutTextWidth({1301, 1302, 1303, 1305}));
  int32_t* value = t.writer().integerColumn("Value", hostOutputCatalogText(kSspMessageGroup, 7102),
                                            kColInteger, procs::ucpDigitWidth(counts.widthBase));
  t.publish("nuv.ssm.ModelSummary", 1300);
  // Each pair is a label's catalogue number and its count. Number 1304 is missing from the
  // sequence because it heads the column.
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
  // The result never exceeds 32 characters: the name is cut first, then as much of the suffix is
  // added as still fits. A 5-character name gets all of _AGGR, a 30-character name only _A, and a
  // 32-character name nothing. Cutting the name first also keeps the subtraction from wrapping
  // below zero.
  const std::string name = response.substr(0, 32);
  return name + std::string("_AGGR").substr(0, 32 - name.size());
}

SspSummaryView sspSummaryViewOf(const SspContext& context) {
  SspSummaryView view;
  view.responses = context.decls.modelCount;
  view.stateDim = context.model.stateDim;
  view.augmentedDim = context.model.augDim;
  view.parameters = context.model.totalParmCount;
  // This one is a count, since the model summary subtracts it from the state dimension; the next
  // is only a yes or no, which widens the name column.
  view.accumulated = context.decls.lagFormResponseCount;
  view.aggregated = context.decls.stateFormResponseCount > 0;
  view.model = summaryModel(context);
  return view;
}

int32_t sspTabModelSummary(SspContext& context, const SspSummaryView& view) {
  if (context.options.noPrint != 0) return 0;
  // Responses accumulated in the state (ACCUMULATE) keep a state element of their own that the
  // summary does not count among the model's states.
  sspWriteModelSummary(
      sspOutManager(context),
      {view.responses, view.accumulated > 0 ? view.stateDim - view.accumulated : view.stateDim,
       view.augmentedDim, view.parameters, std::max(view.stateDim, view.augmentedDim)});
  return 0;
}

void sspTabStateSummary(SspContext& context, const SspSummaryView& view) {
  if (context.options.noPrint != 0) return;
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  // Response and regressor names are measured apart from component names because the state summary
  // needs them only when aggregated responses add rows.
  const int32_t names = longestResponseOrRegressor(context.decls);
  const int32_t components = context.decls.maxCompNameLen;
  if (view.stateDim != 0) {
    const std::vector<SspSummaryRow> rows = sspStateSummaryRows(view.model);
    // The 5 is the length of the suffix _AGGR. With components 8 and names 12 the width is 17 when
    // responses are aggregated and 8 otherwise. If the declared lengths give 0, the longest name
    // among the rows is used instead.
    const int32_t width = view.aggregated ? std::max(components, names) + 5 : components;
    sspWriteStateSummaryTable(manager, false, width > 0 ? width : longestName(rows), rows);
  }
  // The two tables are independent: a model with no state elements but a nonzero augmented
  // dimension still gets this one.
  if (view.augmentedDim != 0) {
    const std::vector<SspSummaryRow> rows = sspDiffuseSummaryRows(view.model);
    // Regressors have rows here in any case, so their names always count: the same 8 and 12 give
    // 12 without aggregated responses and 17 with them.
    const int32_t width = std::max(components, names) + (view.aggregated ? 5 : 0);
    sspWriteStateSummaryTable(manager, true, width > 0 ? width : longestName(rows), rows);
  }
}

}  // namespace ssm
